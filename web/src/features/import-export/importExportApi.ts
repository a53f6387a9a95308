import { invoke, listen, type Unlisten } from '@/platform/bridge';

export type ImportSource = 'auto' | 'chrome' | 'raindrop';

export interface ImportProgress {
  stage: 'parsing' | 'importing';
  current: number;
  total: number;
  currentItem: string | null;
}
export interface ImportResult {
  success: boolean;
  bookmarksCount: number;
  foldersCount: number;
  skippedCount: number;
  error: string | null;
  durationMs: number;
}
export interface ExportPreview {
  bookmarksCount: number;
  foldersCount: number;
}
export interface ExportResult {
  success: boolean;
  filePath: string;
  bookmarksCount: number;
  foldersCount: number;
}

export const selectImportFile = () => invoke<string | null>('select_import_file');

export const importBookmarksFromFile = (filePath: string, source: ImportSource, spaceId: string) =>
  invoke<ImportResult>('import_bookmarks_from_file', { filePath, options: { source, targetFolderId: null }, spaceId });

export const onImportProgress = (callback: (progress: ImportProgress) => void): Promise<Unlisten> =>
  listen<ImportProgress>('import-progress', (e) => callback(e.payload));

export const getExportPreview = (spaceId: string) => invoke<ExportPreview>('get_export_preview', { spaceId });

export const exportBookmarks = (spaceId: string, spaceName: string) => invoke<ExportResult | null>('export_bookmarks', { spaceId, spaceName });
