// Keyboard shortcuts as the user's platform writes them: the Command key on
// Apple systems, Ctrl elsewhere.

export function isApplePlatform(): boolean {
  if (typeof navigator === 'undefined') return false;
  const platform = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform ?? navigator.platform ?? '';
  return /mac|iphone|ipad/i.test(platform);
}

/** The label of the primary modifier with `key`: "⌘K" or "Ctrl+K". */
export function shortcutLabel(key: string): string {
  return isApplePlatform() ? `⌘${key}` : `Ctrl+${key}`;
}
