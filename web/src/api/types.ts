// The records the local API and the desktop commands exchange.

export interface Space {
  id: string;
  name: string;
  icon: string | null;
  color: string | null;
  isDefault: boolean;
  sortOrder: number;
  createdAt: string;
  updatedAt: string;
}

export interface Tag {
  id: string;
  name: string;
  color: string | null;
  createdAt: string;
}

export interface TagWithCount {
  id: string;
  name: string;
  color: string | null;
  count: number;
}

export interface Bookmark {
  id: string;
  parentId: string | null;
  title: string;
  url: string | null;
  description: string | null;
  tags: Tag[];
  favicon: string | null;
  screenshot: string | null;
  chromeId: string | null;
  addDate: number | null;
  isFolder: boolean;
  isFavorite: boolean;
  sortOrder: number;
  createdAt: string;
  updatedAt: string;
}

export interface BookmarkTreeNode extends Bookmark {
  children: BookmarkTreeNode[];
}

// One folder of a space's folder list (GET /folders, command get_folders): the
// folders alone, depth first with siblings in sort order, each with the number
// of bookmarks and of sub-folders directly inside it.
export interface FolderSummary {
  id: string;
  parentId: string | null;
  title: string;
  sortOrder: number;
  bookmarkCount: number;
  folderCount: number;
}

// What the folder sidebar shows of a space: its folders and its number of
// favourite bookmarks (as the statistics count them).
export interface FolderList {
  folders: FolderSummary[];
  favorites: number;
}

export interface PathEntry {
  id: string;
  title: string;
}

export interface BookmarkStats {
  totalBookmarks: number;
  totalFolders: number;
  withDescription: number;
  withTags: number;
  favorites: number;
}

export interface CreateBookmarkData {
  parentId?: string | null;
  title: string;
  url?: string | null;
  description?: string | null;
  tags?: string[];
  favicon?: string | null;
  screenshot?: string | null;
  chromeId?: string | null;
  addDate?: number | null;
  isFolder: boolean;
  sortOrder?: number | null;
}

export interface UpdateBookmarkData {
  title?: string;
  url?: string | null;
  description?: string | null;
  tags?: string[];
  favicon?: string | null;
  screenshot?: string | null;
  sortOrder?: number;
  spaceId?: string;
}

export interface MoveBookmarkData {
  newParentId?: string | null;
  newSortOrder?: number;
  spaceId?: string | null;
}

export interface SearchOptions {
  query: string;
  includeFolders?: boolean;
  parentId?: string | null;
  limit?: number;
  offset?: number;
}

export interface TagCountResponse {
  updatedCount: number;
}

export interface CreateSpaceData {
  name: string;
  icon?: string | null;
  color?: string | null;
}

export interface UpdateSpaceData {
  name?: string;
  icon?: string | null;
  color?: string | null;
  sortOrder?: number;
}

export interface AppInfo {
  name: string;
  version: string;
  description: string;
  isDev: boolean;
  httpPort: number;
}

export interface AiConfig {
  apiUrl: string;
  apiKey: string;
  modelName: string;
}

export interface AiTagsConfig {
  enabled: boolean;
  maxTags: number;
  onlyExistingTags: boolean;
  language: string;
}

export interface AiSummaryConfig {
  autoGenerate: boolean;
  language: string;
}

export interface AiFolderConfig {
  enabled: boolean;
  language: string;
}

export interface AiTitleConfig {
  enabled: boolean;
  autoGenerate: boolean;
  language: string;
}

export interface SuggestTagsRequest {
  title: string;
  url: string;
  description?: string | null;
  spaceId?: string | null;
  locale?: string | null;
}

export interface ConnectionTestResult {
  success: boolean;
  message: string;
  modelInfo?: string;
}

export interface SuggestedFolder {
  name: string;
  children?: SuggestedFolder[];
  [key: string]: unknown;
}

export interface BookmarkMove {
  bookmarkId: string;
  targetPath: string;
  [key: string]: unknown;
}

export interface OrganizeResult {
  suggestedStructure: SuggestedFolder[];
  bookmarkMoves: BookmarkMove[];
}

export interface OrganizeApplyResult {
  foldersCreated: number;
  bookmarksMoved: number;
}

// A failed desktop command's value: the plain record, not an Error.
export interface CommandError {
  code: string;
  message: string;
}
