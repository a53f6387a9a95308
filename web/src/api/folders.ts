import { invoke, isDesktop } from "@/platform/bridge";
import { apiGet } from "./client";
import type { Bookmark, FolderSummary } from "./types";

// A folder id of exactly null asks for the top level; any other id, an
// empty text too, goes into the path.
export function getFolderChildren(spaceId: string | null, folderId: string | null): Promise<Bookmark[]> {
  const path = folderId === null ? "/folders/root/children" : `/folders/${folderId}/children`;
  return apiGet<Bookmark[]>(path, { space_id: spaceId });
}

// The space's folders without their bookmarks: through the window's bridge in
// the desktop window, over HTTP in a browser tab.
export async function getFolders(spaceId: string): Promise<FolderSummary[]> {
  const list = isDesktop()
    ? await invoke<FolderSummary[] | null>("get_folders", { spaceId })
    : await apiGet<FolderSummary[]>("/folders", { space_id: spaceId });
  return Array.isArray(list) ? list : [];
}
