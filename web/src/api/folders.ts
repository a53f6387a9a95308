import { invoke, isDesktop } from '@/platform/bridge';
import { apiGet } from './client';
import type { Bookmark, FolderList } from './types';

// A folder id of exactly null asks for the top level; any other id, an
// empty text too, goes into the path.
export function getFolderChildren(spaceId: string | null, folderId: string | null): Promise<Bookmark[]> {
  const path = folderId === null ? '/folders/root/children' : `/folders/${folderId}/children`;
  return apiGet<Bookmark[]>(path, { space_id: spaceId });
}

// The space's folders without their bookmarks, and its number of favourites:
// through the window's bridge in the desktop window, over HTTP in a browser tab.
export async function getFolders(spaceId: string): Promise<FolderList> {
  const list = isDesktop() ? await invoke<FolderList | null>('get_folders', { spaceId }) : await apiGet<FolderList>('/folders', { space_id: spaceId });
  return { folders: Array.isArray(list?.folders) ? list.folders : [], favorites: list?.favorites ?? 0 };
}
