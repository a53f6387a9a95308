// Small display rules of the import and export pages.

/** Rounded to the nearest whole number; a total of 0 gives 0. */
export function progressPercent(current: number, total: number): number {
  return Math.round((current / Math.max(total, 1)) * 100);
}

export function seconds(durationMs: number): string {
  return `${(durationMs / 1000).toFixed(2)}s`;
}
