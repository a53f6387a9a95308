import { Check, ChevronDown, Plus, Settings } from 'lucide-react';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { getSpaces } from '@/api';
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger, Tooltip } from '@/components';
import { mergeClassNames } from '@/platform/classNames';
import { trackEvent } from '@/platform/analytics';
import { DEFAULT_SPACE_COLOR, DEFAULT_SPACE_ICON } from '@/platform/colors';
import { useCurrentSpace, useSpaceStore } from '@/stores/space';
import { safeColor } from '@/platform/safeColor';

export default function SpaceSwitcher({ collapsed = false }: { collapsed?: boolean }) {
  const { t } = useTranslation('spaces');
  const spaces = useSpaceStore((s) => s.spaces);
  const currentId = useSpaceStore((s) => s.currentSpaceId);
  const current = useCurrentSpace();

  useEffect(() => {
    getSpaces()
      .then((list) => useSpaceStore.getState().setSpaces(list))
      .catch((err) => console.error('Failed to load spaces:', err));
  }, []);

  if (spaces.length === 0) {
    return (
      <div className={mergeClassNames('flex items-center gap-2 p-3', collapsed && 'justify-center')}>
        <span className="h-7 w-7 animate-pulse rounded-md bg-gray-200 dark:bg-slate-700" />
        {!collapsed && <span className="text-sm text-gray-400">{t('selector.loading')}</span>}
      </div>
    );
  }

  const choose = (id: string) => {
    if (id === currentId) return;
    trackEvent('space_switched');
    useSpaceStore.getState().setCurrentSpaceId(id);
  };

  const color = safeColor(current?.color) ?? DEFAULT_SPACE_COLOR;
  return (
    <div className="p-2">
      <Menu>
        <Tooltip content={collapsed ? current?.name : undefined} side="right">
          <MenuTrigger asChild>
            <button
              type="button"
              data-testid="space-switcher"
              aria-label={current?.name ?? t('selector.selectSpace')}
              className={mergeClassNames(
                'relative flex w-full items-center gap-2 overflow-hidden rounded-md border border-gray-200 bg-white py-2 pl-3 pr-2 text-left text-sm hover:bg-gray-50 dark:border-slate-700 dark:bg-slate-800 dark:hover:bg-slate-700',
                collapsed && 'justify-center px-0',
              )}
            >
              <span aria-hidden className="absolute inset-y-0 left-0 w-[3px]" style={{ backgroundColor: color }} />
              <span className="shrink-0">{current?.icon || DEFAULT_SPACE_ICON}</span>
              {!collapsed && (
                <>
                  <span className="min-w-0 flex-1 truncate font-medium">{current?.name ?? t('selector.selectSpace')}</span>
                  <ChevronDown className="h-4 w-4 shrink-0 text-gray-400" />
                </>
              )}
            </button>
          </MenuTrigger>
        </Tooltip>
        <MenuContent look="chrome" sideOffset={5} align={collapsed ? 'start' : 'center'} minWidth={180}>
          {spaces.map((s) => (
            <MenuItem key={s.id} onSelect={() => choose(s.id)} className={mergeClassNames(s.id === currentId && 'bg-blue-50 dark:bg-blue-900/30')}>
              <span aria-hidden className="h-4 w-[3px] rounded" style={{ backgroundColor: safeColor(s.color) ?? DEFAULT_SPACE_COLOR }} />
              <span>{s.icon || '📁'}</span>
              <span className="flex-1 truncate">{s.name}</span>
              {s.id === currentId && <Check className="h-4 w-4 text-blue-600" />}
            </MenuItem>
          ))}
          <MenuSeparator />
          <MenuItem onSelect={() => useSpaceStore.getState().openEditDialog()}>
            <Plus className="h-4 w-4" />
            {t('selector.createSpace')}
          </MenuItem>
          <MenuItem onSelect={() => useSpaceStore.getState().setManageDialogOpen(true)}>
            <Settings className="h-4 w-4" />
            {t('selector.manageSpaces')}
          </MenuItem>
        </MenuContent>
      </Menu>
    </div>
  );
}
