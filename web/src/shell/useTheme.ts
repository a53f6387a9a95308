import { useEffect } from 'react';
import { useSettingsStore, type Theme } from '@/stores/settings';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(theme: Theme): 'light' | 'dark' {
  if (theme === 'system') return systemPrefersDark() ? 'dark' : 'light';
  return theme;
}

function applyDark(dark: boolean): void {
  document.documentElement.classList.toggle('dark', dark);
}

// Puts the class "dark" on the root element; "system" follows the OS live.
export function useTheme() {
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.setTheme);
  useEffect(() => {
    if (theme !== 'system') {
      applyDark(theme === 'dark');
      return;
    }
    if (typeof window.matchMedia !== 'function') {
      applyDark(false);
      return;
    }
    const query = window.matchMedia(DARK_QUERY);
    applyDark(query.matches);
    const onChange = (event: MediaQueryListEvent) => applyDark(event.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [theme]);
  return { theme, setTheme };
}
