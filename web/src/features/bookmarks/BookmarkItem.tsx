import type React from 'react';
import { memo, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import { mergeClassNames } from '@/platform/classNames';
import type { DisplayMode } from '@/stores/settings';
import { useBookmarkViewStore } from '@/stores/bookmarkView';
import type { DetailColumn } from './detailColumns';
import type { DropPosition } from './dragDrop';
import { formatCreatedDate, hostnameOf } from './itemVisuals';
import { CardPlaceholder, FavoriteButton, ItemIcon, SelectBox } from './itemParts';
import { ROW_HEIGHT } from './listLayout';
import { TagChips } from './TagBadge';
import { useItemDrag, type useListDrag, type ItemWiring, type ListActions } from './useItemDrag';

// One item of the bookmark list in the list's display mode: a row, a card, a
// compact line or a table row.
export interface ItemProps {
  item: Bookmark;
  index: number;
  mode: DisplayMode;
  list: ReturnType<typeof useListDrag>;
  allowReorder: boolean;
  actions: ListActions;
  onMenu: (item: Bookmark, e: React.MouseEvent) => void;
  // The detail view's columns, joined with commas.
  columns: string;
  optionId: string;
  // The keyboard's current item while the list has the focus.
  active: boolean;
}

export const Item = memo(function Item({ item, index, mode, list, allowReorder, actions, onMenu, columns, optionId, active }: ItemProps) {
  const wiring = useItemDrag(item, index, list, allowReorder, actions);
  const isEditMode = useBookmarkViewStore((s) => s.isEditMode);
  const selected = useBookmarkViewStore((s) => isEditMode && s.selectedIds.includes(item.id));
  const toggle = () => useBookmarkViewStore.getState().toggleSelect(item.id);
  const wired = {
    ...wiring,
    handlers: { ...wiring.handlers, onContextMenu: (e: React.MouseEvent) => onMenu(item, e) },
    option: { id: optionId, role: 'option', 'aria-selected': isEditMode ? selected : active, active },
  };
  const props = { item, wiring: wired, isEditMode, selected, toggle, actions };
  if (mode === 'grid') return <CardView {...props} />;
  if (mode === 'compact') return <CompactView {...props} />;
  if (mode === 'detail') return <DetailView {...props} columns={columns.split(',') as DetailColumn[]} />;
  return <ListView {...props} />;
});

interface ViewProps {
  item: Bookmark;
  wiring: ItemWiring & {
    handlers: ItemWiring['handlers'] & { onContextMenu: (e: React.MouseEvent) => void };
    option: { id: string; role: string; 'aria-selected': boolean; active: boolean };
  };
  isEditMode: boolean;
  selected: boolean;
  toggle: () => void;
  actions: ListActions;
}

function lineMark(mark: DropPosition, inset: string) {
  if (mark !== 'above' && mark !== 'below') return null;
  return <span aria-hidden className={mergeClassNames('pointer-events-none absolute h-0.5 bg-blue-500', inset, mark === 'above' ? 'top-0' : 'bottom-0')} />;
}

const rowState = (w: ItemWiring, selected: boolean) =>
  mergeClassNames(
    w.isDragged && 'opacity-50',
    selected && 'bg-blue-50 dark:bg-blue-900/30',
    w.mark === 'inside' && 'bg-blue-50 ring-2 ring-inset ring-blue-500 dark:bg-blue-900/30',
  );

const title = (item: Bookmark, untitled: string) => item.title || untitled;

// What every item view carries: its identity for tests and the gestures.
const itemProps = (item: Bookmark, wiring: ViewProps['wiring']) => {
  const { active, ...option } = wiring.option;
  return {
    'data-testid': 'bookmark-item',
    'data-id': item.id,
    'data-active': active || undefined,
    draggable: wiring.draggable,
    ...option,
    ...wiring.handlers,
  };
};

// The keyboard's current item is outlined inside its own box.
const activeMark = (w: ViewProps['wiring']) => w.option.active && 'outline outline-2 -outline-offset-2 outline-blue-500';

function ListView({ item, wiring, isEditMode, selected, toggle, actions }: ViewProps) {
  const { t } = useTranslation('bookmarks');
  return (
    <div
      {...itemProps(item, wiring)}
      style={{ height: ROW_HEIGHT.list }}
      className={mergeClassNames(
        'group relative flex cursor-pointer items-center gap-3 border-b border-slate-100 px-4 py-3 hover:bg-slate-50 dark:border-slate-800 dark:hover:bg-slate-800/50',
        rowState(wiring, selected),
        activeMark(wiring),
      )}
    >
      {lineMark(wiring.mark, 'left-4 right-4')}
      {isEditMode && <SelectBox checked={selected} onToggle={toggle} />}
      <ItemIcon item={item} size={20} />
      <div className="min-w-0 flex-1">
        <div className="truncate font-semibold text-slate-900 dark:text-slate-100">{title(item, t('noTitle'))}</div>
        {item.description && <div className="truncate text-xs text-slate-500">{item.description}</div>}
        {(item.url || (item.tags && item.tags.length > 0)) && (
          <div className="mt-0.5 flex min-w-0 items-center gap-2 text-xs text-slate-400">
            {item.url && <span className="truncate">{hostnameOf(item.url)}</span>}
            <TagChips tags={item.tags} onTagClick={isEditMode ? undefined : actions.onTagClick} />
          </div>
        )}
      </div>
      {!isEditMode && !item.isFolder && <FavoriteButton item={item} onToggle={actions.onToggleFavorite} />}
    </div>
  );
}

function CardView({ item, wiring, isEditMode, selected, toggle, actions }: ViewProps) {
  const { t } = useTranslation('bookmarks');
  return (
    <div
      {...itemProps(item, wiring)}
      title={item.description ?? undefined}
      className={mergeClassNames(
        'group relative flex cursor-pointer flex-col overflow-hidden rounded-lg border border-slate-200 bg-white shadow-sm transition-transform hover:shadow-md dark:border-slate-700 dark:bg-slate-800',
        wiring.isDragged && 'opacity-50',
        selected && 'ring-2 ring-blue-500',
        wiring.mark === 'inside' && 'scale-105 ring-2 ring-blue-500',
        activeMark(wiring),
      )}
    >
      <div className="relative aspect-[4/3] w-full">
        {item.screenshot ? <img src={item.screenshot} alt={item.title} className="h-full w-full object-cover" /> : <CardPlaceholder item={item} />}
        {isEditMode && (
          <span className="absolute left-2 top-2">
            <SelectBox checked={selected} onToggle={toggle} />
          </span>
        )}
        {!isEditMode && !item.isFolder && (
          <span className="absolute right-2 top-2">
            <FavoriteButton item={item} onToggle={actions.onToggleFavorite} round />
          </span>
        )}
      </div>
      <div className="truncate px-3 py-2 text-sm font-medium text-slate-900 dark:text-slate-100">{title(item, t('noTitle'))}</div>
    </div>
  );
}

function CompactView({ item, wiring, isEditMode, selected, toggle }: ViewProps) {
  const { t } = useTranslation('bookmarks');
  return (
    <div
      {...itemProps(item, wiring)}
      style={{ height: ROW_HEIGHT.compact }}
      className={mergeClassNames(
        'group relative flex cursor-pointer items-center gap-2 border-b border-slate-100 px-3 py-1.5 text-sm hover:bg-slate-50 dark:border-slate-800 dark:hover:bg-slate-800/50',
        rowState(wiring, selected),
        activeMark(wiring),
      )}
    >
      {lineMark(wiring.mark, 'left-3 right-3')}
      {isEditMode && <SelectBox checked={selected} onToggle={toggle} />}
      <ItemIcon item={item} size={16} />
      <span className="min-w-0 flex-1 truncate text-slate-900 dark:text-slate-100">{title(item, t('noTitle'))}</span>
      {item.description && (
        <span className="flex min-w-0 max-w-[40%] items-center gap-1 text-xs text-slate-500">
          <span className="text-slate-300">—</span>
          <span className="truncate">{item.description}</span>
        </span>
      )}
    </div>
  );
}

function DetailView({ item, wiring, isEditMode, selected, toggle, actions, columns }: ViewProps & { columns: DetailColumn[] }) {
  const { t } = useTranslation('bookmarks');
  const cell: Record<DetailColumn, ReactElement> = {
    select: (
      <td key="select" className="px-3">
        <SelectBox checked={selected} onToggle={toggle} />
      </td>
    ),
    title: (
      <td key="title" className="px-3" title={item.title || undefined}>
        <span className="flex min-w-0 items-center gap-2">
          <ItemIcon item={item} size={16} />
          <span className="truncate text-slate-900 dark:text-slate-100">{title(item, t('noTitle'))}</span>
        </span>
      </td>
    ),
    url: (
      <td key="url" className="truncate px-3 text-slate-500" title={item.url ?? undefined}>
        {item.url ? hostnameOf(item.url) : '-'}
      </td>
    ),
    tags: (
      <td key="tags" className="overflow-hidden px-3">
        <TagChips tags={item.tags} max={2} onTagClick={isEditMode ? undefined : actions.onTagClick} />
      </td>
    ),
    description: (
      <td key="description" className="px-3 text-slate-500" title={item.description ?? undefined}>
        <span className="block truncate">{item.description || '-'}</span>
      </td>
    ),
    createdAt: (
      <td key="createdAt" className="truncate px-3 text-slate-500">
        {item.createdAt ? formatCreatedDate(item.createdAt) : ''}
      </td>
    ),
    favorite: (
      <td key="favorite" className="px-1 text-center">
        {!item.isFolder && (
          <span className="inline-flex">
            <FavoriteButton item={item} onToggle={actions.onToggleFavorite} />
          </span>
        )}
      </td>
    ),
  };
  return (
    <tr
      {...itemProps(item, wiring)}
      style={{ height: ROW_HEIGHT.detail }}
      className={mergeClassNames(
        'group cursor-pointer border-b border-slate-100 hover:bg-slate-50 dark:border-slate-800 dark:hover:bg-slate-800/50',
        rowState(wiring, selected),
        activeMark(wiring),
        wiring.mark === 'above' && 'border-t-2 border-t-blue-500',
        wiring.mark === 'below' && 'border-b-2 border-b-blue-500',
      )}
    >
      {columns.map((c) => cell[c])}
    </tr>
  );
}
