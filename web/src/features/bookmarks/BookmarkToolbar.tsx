import { Folder, FolderInput, Grid2x2, Link, List, Pencil, Plus, Rows3, Table, Trash2, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Tooltip } from '@/components';
import { RichText } from '@/i18n/RichText';
import { mergeClassNames } from '@/platform/classNames';
import { useSettingsStore, type DisplayMode } from '@/stores/settings';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '@/components/Menu';
import { useBookmarkViewStore, type BookmarkView } from '@/stores/bookmarkView';

// Tooltips are the same Chinese texts in both interface languages.
const MODES: { mode: DisplayMode; icon: typeof List; tip: string }[] = [
  { mode: 'list', icon: List, tip: '列表视图' },
  { mode: 'grid', icon: Grid2x2, tip: '网格视图' },
  { mode: 'compact', icon: Rows3, tip: '紧凑视图' },
  { mode: 'detail', icon: Table, tip: '详细视图' },
];

export function ViewModeSwitcher({ currentMode, onChange }: { currentMode: string; onChange: (mode: DisplayMode) => void }) {
  return (
    <div role="group" className="flex overflow-hidden rounded-md border border-slate-200 dark:border-slate-700">
      {MODES.map(({ mode, icon: Icon, tip }) => (
        <button
          key={mode}
          type="button"
          title={tip}
          aria-label={tip}
          aria-pressed={currentMode === mode}
          onClick={() => onChange(mode)}
          className={mergeClassNames(
            'p-1.5',
            currentMode === mode ? 'bg-slate-200 text-slate-900 dark:bg-slate-700 dark:text-slate-100' : 'text-slate-400 hover:text-slate-600',
          )}
        >
          <Icon className="h-4 w-4" />
        </button>
      ))}
    </div>
  );
}

const iconButton = 'rounded-md p-2 text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800';

interface BookmarkToolbarProps {
  currentFolderId: string | null;
  bookmarkCount: number;
  viewMode: BookmarkView;
}

export function BookmarkToolbar({ currentFolderId, bookmarkCount, viewMode }: BookmarkToolbarProps) {
  const { t } = useTranslation('bookmarks');
  const isEditMode = useBookmarkViewStore((s) => s.isEditMode);
  const selectedIds = useBookmarkViewStore((s) => s.selectedIds);
  const mode = useSettingsStore((s) => s.displayModePreferences?.[viewMode] ?? 'list');
  const setDisplayMode = useSettingsStore((s) => s.setDisplayMode);
  const store = useBookmarkViewStore.getState();

  if (isEditMode) {
    const none = selectedIds.length === 0;
    const action = 'flex items-center gap-1.5 rounded-md px-3 py-1.5 text-sm disabled:cursor-not-allowed disabled:text-slate-400';
    return (
      <div className="flex h-14 shrink-0 items-center justify-between border-b border-slate-200 bg-blue-50 px-4 dark:border-slate-700 dark:bg-blue-950/40">
        <span className="text-sm text-slate-700 dark:text-slate-200" data-testid="selected-count">
          <RichText i18nKey="bookmarks:toolbar.selected" values={{ count: selectedIds.length }} />
        </span>
        <div className="flex items-center gap-2">
          <button
            type="button"
            disabled={none}
            onClick={() => store.openFolderPicker(selectedIds)}
            className={mergeClassNames(action, 'text-slate-700 hover:bg-white dark:text-slate-200 dark:hover:bg-slate-800')}
          >
            <FolderInput className="h-4 w-4" />
            {t('toolbar.moveTo')}
          </button>
          <button
            type="button"
            disabled={none}
            onClick={() => store.openDeleteDialog([])}
            className={mergeClassNames(action, 'text-red-600 hover:bg-white dark:hover:bg-slate-800')}
          >
            <Trash2 className="h-4 w-4" />
            {t('common:actions.delete')}
          </button>
          <button
            type="button"
            onClick={() => {
              store.exitEditMode();
              store.clearSelection();
            }}
            className={mergeClassNames(action, 'text-slate-700 hover:bg-white dark:text-slate-200 dark:hover:bg-slate-800')}
          >
            <X className="h-4 w-4" />
            {t('common:actions.cancel')}
          </button>
        </div>
      </div>
    );
  }

  return (
    <div className="flex h-14 shrink-0 items-center justify-between border-b border-slate-200 px-4 dark:border-slate-700">
      <div className="flex items-center gap-1">
        <Menu>
          <Tooltip content={t('common:actions.add')}>
            <MenuTrigger asChild>
              <button type="button" className={iconButton} aria-label={t('common:actions.add')}>
                <Plus className="h-5 w-5" />
              </button>
            </MenuTrigger>
          </Tooltip>
          <MenuContent align="start" sideOffset={5} minWidth={160}>
            <MenuItem onSelect={() => store.openAddDialog('bookmark', currentFolderId)}>
              <Link className="h-4 w-4" />
              {t('toolbar.addBookmark')}
            </MenuItem>
            <MenuItem onSelect={() => store.openAddDialog('folder', currentFolderId)}>
              <Folder className="h-4 w-4" />
              {t('toolbar.newFolder')}
            </MenuItem>
          </MenuContent>
        </Menu>
        {bookmarkCount > 0 && (
          <button type="button" className={iconButton} title={t('common:actions.edit')} aria-label={t('common:actions.edit')} onClick={store.enterEditMode}>
            <Pencil className="h-4 w-4" />
          </button>
        )}
      </div>
      <ViewModeSwitcher currentMode={mode} onChange={(m) => setDisplayMode(viewMode, m)} />
    </div>
  );
}
