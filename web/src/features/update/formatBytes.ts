const UNITS = ['B', 'KB', 'MB', 'GB'];

// 500 -> "500 B", 1536 -> "1.5 KB", 1048576 -> "1 MB".
export function formatBytes(bytes: number): string {
  if (bytes === 0) return '0 B';
  const index = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), UNITS.length - 1);
  const value = Math.round((bytes / 1024 ** index) * 10) / 10;
  return `${value} ${UNITS[index]}`;
}
