import { NavLink, Outlet, useMatch, useResolvedPath } from 'react-router';
import { useTranslation } from 'react-i18next';
import { Lock } from 'lucide-react';
import { Tooltip } from '@/components';
import { isDesktop } from '@/platform/bridge';
import { mergeClassNames } from '@/platform/classNames';
import { settingsNavSections, type SettingsNavItem } from './settingsNav';
import { useAppInfo } from '@/components/settingsParts';

export default function SettingsLayout() {
  return (
    <div className="flex h-full min-h-0">
      <SettingsNav isDesktop={isDesktop()} />
      <div className="min-w-0 flex-1 overflow-y-auto p-6">
        <Outlet />
      </div>
    </div>
  );
}

function NavEntry({ item, desktop }: { item: SettingsNavItem; desktop: boolean }) {
  const { t } = useTranslation('settings');
  const dimmed = item.desktopOnly && !desktop;
  const Icon = item.icon;
  // The class is worked out here, as text: the tooltip's trigger merges its
  // child's class as text and would turn NavLink's class function into words.
  const isActive = useMatch({ path: useResolvedPath(item.path).pathname, end: false }) !== null;
  const link = (
    <NavLink
      to={item.path}
      className={mergeClassNames(
        'flex items-center gap-2 rounded-md px-3 py-2 text-sm',
        isActive
          ? 'bg-blue-50 font-medium text-blue-700 dark:bg-blue-900/40 dark:text-blue-300'
          : 'text-slate-700 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800',
        dimmed && 'opacity-50',
      )}
    >
      <Icon className="h-4 w-4 shrink-0" aria-hidden />
      <span className="truncate">{t(item.labelKey)}</span>
      {dimmed && <Lock className="ml-auto h-3 w-3 shrink-0" aria-hidden />}
    </NavLink>
  );
  if (!dimmed) return link;
  return (
    <Tooltip content={t('nav.desktopOnlyTip')} side="right">
      {link}
    </Tooltip>
  );
}

export function SettingsNav({ isDesktop: desktop }: { isDesktop: boolean }) {
  const { t } = useTranslation('settings');
  const info = useAppInfo(desktop);

  return (
    <nav
      aria-label={t('page.title')}
      className="flex w-48 shrink-0 flex-col overflow-y-auto border-r border-slate-200 bg-white p-3 lg:w-56 dark:border-slate-800 dark:bg-slate-900"
    >
      {settingsNavSections.map((section, i) => (
        <div key={section.titleKey} className={i > 0 ? 'mt-5' : undefined}>
          <div className="px-3 pb-1 text-xs font-semibold uppercase tracking-wide text-slate-400">{t(section.titleKey)}</div>
          <div className="flex flex-col gap-0.5">
            {section.items.map((item) => (
              <NavEntry key={item.path} item={item} desktop={desktop} />
            ))}
          </div>
        </div>
      ))}
      {info && (
        <div className="mt-auto flex items-center gap-2 px-3 pt-4 text-xs text-slate-400">
          <span>v{info.version}</span>
          {info.isDev && <span className="rounded bg-amber-100 px-1.5 py-0.5 font-semibold text-amber-700 dark:bg-amber-900/40 dark:text-amber-300">DEV</span>}
        </div>
      )}
    </nav>
  );
}
