import { apiGet } from "./client";
import type { Bookmark } from "./types";

// A folder id of exactly null asks for the top level; any other id, an
// empty text too, goes into the path.
export function getFolderChildren(spaceId: string | null, folderId: string | null): Promise<Bookmark[]> {
  const path = folderId === null ? "/folders/root/children" : `/folders/${folderId}/children`;
  return apiGet<Bookmark[]>(path, { space_id: spaceId });
}
