import { useEffect } from 'react';
import { isDesktop } from '@/platform/bridge';
import { useSettingsStore } from '@/stores/settings';

// A browser tab hears nothing of what the browser extension saves (the
// desktop window has the host's notices): its views load again whenever the
// user comes back to it, once per return however many events mark it.
const SETTLE_MS = 1000;

export function useTabRefresh() {
  useEffect(() => {
    if (isDesktop()) return;
    let last = 0;
    const back = () => {
      if (document.visibilityState !== 'visible') return;
      const now = Date.now();
      if (now - last < SETTLE_MS) return;
      last = now;
      useSettingsStore.getState().triggerBookmarkRefresh();
    };
    document.addEventListener('visibilitychange', back);
    window.addEventListener('focus', back);
    return () => {
      document.removeEventListener('visibilitychange', back);
      window.removeEventListener('focus', back);
    };
  }, []);
}
