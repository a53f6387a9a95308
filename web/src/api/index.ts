export * from './client';
export * from './types';
export * from './bookmarks';
export * from './folders';
export * from './tags';
export * from './spaces';
export * from './ai';
export * from './system';
