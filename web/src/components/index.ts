export * from './Button';
export * from './Input';
export * from './Tooltip';
export * from './Dialog';
export * from './AlertDialog';
export * from './Menu';
export * from './ProgressBar';
