// Display forms of the backup page: readable sizes and local times.

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function formatLocalTime(text: string, language: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return date.toLocaleString(language === 'zh' ? 'zh-CN' : 'en-US');
}

/** "(1.23s)" after a successful result's message, when it took any time. */
export function durationSuffix(success: boolean, durationMs: number): string {
  return success && durationMs > 0 ? ` (${(durationMs / 1000).toFixed(2)}s)` : '';
}

/** A cloud folder's backups go into a folder of their own inside it. */
export function cloudBackupDir(path: string): string {
  return `${path}/Tessaravine Backups`;
}

export const intervalChoices = [
  { value: 6, key: 'backup.frequency_options.6h' },
  { value: 12, key: 'backup.frequency_options.12h' },
  { value: 24, key: 'backup.frequency_options.daily' },
  { value: 72, key: 'backup.frequency_options.3days' },
  { value: 168, key: 'backup.frequency_options.weekly' },
] as const;

export const retentionChoices = [3, 5, 7, 14, 30] as const;
