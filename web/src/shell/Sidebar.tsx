import { Bookmark, Bot, PanelLeftClose, PanelLeftOpen, Settings } from 'lucide-react';
import { Link, useLocation } from 'react-router';
import { useTranslation } from 'react-i18next';
import { Tooltip } from '@/components/Tooltip';
import SpaceSwitcher from '@/features/spaces/SpaceSwitcher';
import { mergeClassNames } from '@/platform/classNames';
import { useSettingsStore } from '@/stores/settings';

export const navItems = [
  { path: '/', labelKey: 'bookmarks:nav.bookmarks', Icon: Bookmark },
  { path: '/ai', labelKey: 'ai:page.title', Icon: Bot },
  { path: '/settings', labelKey: 'settings:page.title', Icon: Settings },
] as const;

// "/" and "/ai" only on their exact address; "/settings" on every address below it too.
export function isNavItemActive(itemPath: string, pathname: string): boolean {
  if (itemPath === '/settings') return pathname === '/settings' || pathname.startsWith('/settings/');
  return pathname === itemPath;
}

export function Sidebar() {
  const { t } = useTranslation();
  const collapsed = useSettingsStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useSettingsStore((s) => s.toggleSidebar);
  const { pathname } = useLocation();
  const collapseText = t('bookmarks:sidebar.collapse');
  const expandText = t('bookmarks:sidebar.expand');
  return (
    <aside
      className={mergeClassNames(
        'flex shrink-0 flex-col border-r border-gray-200 bg-gray-50 transition-[width] duration-200 dark:border-slate-800 dark:bg-slate-900',
        collapsed ? 'w-16' : 'w-44',
      )}
    >
      <SpaceSwitcher collapsed={collapsed} />
      <nav className="flex flex-1 flex-col gap-1 p-2">
        {navItems.map(({ path, labelKey, Icon }) => {
          const label = t(labelKey);
          const active = isNavItemActive(path, pathname);
          const link = (
            <Link
              key={path}
              to={path}
              aria-label={collapsed ? label : undefined}
              aria-current={active ? 'page' : undefined}
              className={mergeClassNames(
                'flex h-10 items-center gap-3 rounded-md px-3 text-sm font-medium',
                collapsed && 'justify-center px-0',
                active ? 'bg-blue-600 text-white' : 'text-gray-700 hover:bg-gray-200 dark:text-gray-300 dark:hover:bg-slate-800',
              )}
            >
              <Icon className="h-5 w-5 shrink-0" />
              {!collapsed && <span className="truncate">{label}</span>}
            </Link>
          );
          return collapsed ? (
            <Tooltip key={path} content={label} side="right">
              {link}
            </Tooltip>
          ) : (
            link
          );
        })}
      </nav>
      <div className="border-t border-gray-200 p-2 dark:border-slate-800">
        <Tooltip content={collapsed ? expandText : collapseText} side="right">
          <button
            type="button"
            aria-label={collapsed ? expandText : collapseText}
            onClick={toggleSidebar}
            className={mergeClassNames(
              'flex h-10 w-full items-center gap-3 rounded-md px-3 text-sm text-gray-600 hover:bg-gray-200 dark:text-gray-400 dark:hover:bg-slate-800',
              collapsed && 'justify-center px-0',
            )}
          >
            {collapsed ? <PanelLeftOpen className="h-5 w-5" /> : <PanelLeftClose className="h-5 w-5" />}
            {!collapsed && <span className="truncate">{collapseText}</span>}
          </button>
        </Tooltip>
      </div>
    </aside>
  );
}
