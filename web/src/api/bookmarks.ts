import { apiDelete, apiGet, apiPatch, apiPost } from './client';
import type { Bookmark, BookmarkStats, BookmarkTreeNode, CreateBookmarkData, MoveBookmarkData, PathEntry, SearchOptions, UpdateBookmarkData } from './types';

export function createBookmark(spaceId: string | null, data: CreateBookmarkData): Promise<Bookmark> {
  return apiPost<Bookmark>('/bookmarks', { ...data, spaceId });
}

export function getBookmark(id: string): Promise<Bookmark> {
  return apiGet<Bookmark>(`/bookmarks/${id}`);
}

export function listBookmarks(spaceId: string | null, includeFolders?: boolean): Promise<Bookmark[]> {
  return apiGet<Bookmark[]>('/bookmarks', { space_id: spaceId, include_folders: includeFolders });
}

export function getBookmarkTree(spaceId: string | null, rootId?: string | null): Promise<BookmarkTreeNode[]> {
  return apiGet<BookmarkTreeNode[]>('/bookmarks/tree', { space_id: spaceId, root_id: rootId });
}

export function updateBookmark(id: string, data: UpdateBookmarkData): Promise<Bookmark> {
  return apiPatch<Bookmark>(`/bookmarks/${id}`, data);
}

export function deleteBookmark(id: string): Promise<void> {
  return apiDelete(`/bookmarks/${id}`);
}

export async function deleteBookmarks(ids: string[]): Promise<number> {
  const reply = await apiPost<{ deleted: number }>('/bookmarks/batch-delete', { ids });
  return reply.deleted;
}

export function moveBookmark(id: string, data: MoveBookmarkData): Promise<unknown> {
  return apiPost(`/bookmarks/${id}/move`, data);
}

export function searchBookmarks(spaceId: string | null, options: SearchOptions): Promise<Bookmark[]> {
  return apiGet<Bookmark[]>('/bookmarks/search', {
    spaceId,
    query: options.query,
    includeFolders: options.includeFolders,
    parentId: options.parentId,
    limit: options.limit,
    offset: options.offset,
  });
}

export async function getBookmarkPaths(ids: string[]): Promise<Record<string, PathEntry[]>> {
  if (ids.length === 0) return {};
  const reply = await apiPost<{ paths: Record<string, PathEntry[]> }>('/bookmarks/paths', { bookmarkIds: ids });
  return reply.paths;
}

export function getBookmarkStats(spaceId: string | null): Promise<BookmarkStats> {
  return apiGet<BookmarkStats>('/bookmarks/stats', { space_id: spaceId });
}

export function toggleFavorite(id: string): Promise<Bookmark> {
  return apiPost<Bookmark>(`/bookmarks/${id}/favorite`, {});
}

export function getFavorites(spaceId: string | null): Promise<Bookmark[]> {
  return apiGet<Bookmark[]>('/bookmarks/favorites', { space_id: spaceId });
}

export function getRecentlyAdded(spaceId: string | null): Promise<Bookmark[]> {
  return apiGet<Bookmark[]>('/bookmarks/recently-added', { space_id: spaceId });
}
