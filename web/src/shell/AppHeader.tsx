import { ExternalLink } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DEFAULT_API_PORT, getAppInfo, pagePort } from '@/api/client';
import { Tooltip } from '@/components/Tooltip';
import SearchPalette from '@/features/search/SearchPalette';
import { isDesktop } from '@/platform/bridge';
import { mergeClassNames } from '@/platform/classNames';
import { openExternalUrl } from '@/platform/opener';
import { useSettingsStore } from '@/stores/settings';
import { ThemeMenu } from './ThemeMenu';

function useServerPort(): number {
  // A browser tab knows the port from its own address; the window asks the app.
  const [port, setPort] = useState(() => (isDesktop() ? DEFAULT_API_PORT : pagePort()));
  useEffect(() => {
    if (!isDesktop()) return;
    getAppInfo().then(
      (info) => {
        if (typeof info?.httpPort === 'number') setPort(info.httpPort);
      },
      () => undefined,
    );
  }, []);
  return port;
}

export function AppHeader() {
  const { t } = useTranslation('common');
  const collapsed = useSettingsStore((s) => s.sidebarCollapsed);
  const port = useServerPort();
  const openLabel = t('actions.openInBrowser');
  return (
    <header className="flex h-14 shrink-0 items-center gap-4 border-b border-gray-200 bg-white px-4 dark:border-slate-800 dark:bg-slate-950">
      <div className={mergeClassNames('shrink-0 overflow-hidden transition-[width] duration-200', collapsed ? 'w-16' : 'w-44')}>
        {!collapsed && <span className="text-xl font-bold text-blue-600 dark:text-blue-400">Tessaravine</span>}
      </div>
      <div className="flex min-w-0 flex-1 justify-center">
        <SearchPalette />
      </div>
      <div className="flex items-center gap-1">
        <Tooltip content={openLabel}>
          <button
            type="button"
            aria-label={openLabel}
            onClick={() => void openExternalUrl(`http://127.0.0.1:${port}`)}
            className="rounded-md p-2 text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-slate-800"
          >
            <ExternalLink className="h-5 w-5" />
          </button>
        </Tooltip>
        <ThemeMenu />
      </div>
    </header>
  );
}
