import { Bookmark as BookmarkIcon } from 'lucide-react';
import React, { memo, useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import { mergeClassNames } from '@/platform/classNames';
import type { DisplayMode } from '@/stores/settings';
import { BookmarkContextMenu, type ItemMenuTarget } from './BookmarkContextMenu';
import { COLUMN_WIDTH, detailColumns, type DetailColumn } from './detailColumns';
import type { DropPosition } from './dragDrop';
import { formatCreatedDate, hostnameOf } from './itemVisuals';
import { nextActiveIndex, scrollToShow } from './listKeys';
import { openBookmarkLink } from '@/platform/openLink';
import { CardPlaceholder, FavoriteButton, ItemIcon, SelectBox } from './itemParts';
import { TagChips } from './TagBadge';
import { useItemDrag, useListDrag, type ItemWiring, type ListActions } from './useItemDrag';
import { useWindowedRange } from './useWindowedRange';
import { useBookmarkViewStore, type BookmarkView } from '@/stores/bookmarkView';

interface BookmarkListProps extends ListActions {
  items: Bookmark[];
  displayMode: string;
  showLimitHint?: boolean;
  // What the list is, for the text shown when it is empty.
  view?: BookmarkView;
  // Reorder drops are taken only where the list is the items' own siblings.
  allowReorder: boolean;
}

const ROW_HEIGHT: Record<Exclude<DisplayMode, 'grid'>, number> = { list: 76, compact: 33, detail: 41 };
const GRID_MIN = 160;
const GRID_GAP = 16;
const GRID_TITLE = 40;

function useWidth(ref: React.RefObject<HTMLElement | null>) {
  const [w, setW] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setW(el.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setW(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref]);
  return w;
}

const EMPTY_TEXT: Record<BookmarkView, [string, string]> = {
  folder: ['empty.emptyFolder', 'empty.emptyFolderHint'],
  favorites: ['empty.favorites', 'empty.favoritesHint'],
  'recently-added': ['empty.recentlyAdded', 'empty.recentlyAddedHint'],
  tag: ['empty.tag', 'empty.tagHint'],
};

export function BookmarkList({ items, displayMode, showLimitHint, view = 'folder', allowReorder, ...actions }: BookmarkListProps) {
  const { t } = useTranslation('bookmarks');
  const mode: DisplayMode = (['list', 'grid', 'compact', 'detail'] as const).includes(displayMode as DisplayMode) ? (displayMode as DisplayMode) : 'list';
  const scrollRef = useRef<HTMLDivElement>(null);
  const width = useWidth(scrollRef);
  // Stable callbacks that always reach the page's latest actions.
  const latest = useRef(actions);
  useLayoutEffect(() => {
    latest.current = actions;
  });
  const stable = useMemo<ListActions>(
    () => ({
      onReorder: (id, p) => latest.current.onReorder(id, p),
      onMoveToFolder: (ids, f) => latest.current.onMoveToFolder(ids, f),
      onEnterFolder: (id) => latest.current.onEnterFolder(id),
      onToggleFavorite: (id) => latest.current.onToggleFavorite(id),
      onTagClick: (name) => latest.current.onTagClick(name),
    }),
    [],
  );
  const list = useListDrag(items.length, allowReorder, stable);
  const [menu, setMenu] = useState<ItemMenuTarget | null>(null);
  const isEditMode = useBookmarkViewStore((s) => s.isEditMode);
  const openMenu = useCallback(
    (item: Bookmark, e: React.MouseEvent) => {
      e.preventDefault();
      if (isEditMode) return;
      setMenu({ item, x: e.clientX, y: e.clientY });
    },
    [isEditMode],
  );

  const columns = Math.max(1, Math.floor((Math.max(width, GRID_MIN + 32) - 32 + GRID_GAP) / (GRID_MIN + GRID_GAP)));
  const cardWidth = (Math.max(width, GRID_MIN + 32) - 32 - (columns - 1) * GRID_GAP) / columns;
  const gridRowHeight = cardWidth * 0.75 + GRID_TITLE + GRID_GAP;
  const rowCount = mode === 'grid' ? Math.ceil(items.length / columns) : items.length;
  const rowHeight = mode === 'grid' ? gridRowHeight : ROW_HEIGHT[mode];
  const headerOffset = mode === 'detail' ? 41 : mode === 'grid' ? 16 : 0;
  const range = useWindowedRange(scrollRef, rowCount, rowHeight, headerOffset);

  // Keyboard: the list takes the focus and its active item is the active descendant.
  const listId = useId();
  const listLabel = useBookmarkViewStore((s) => s.breadcrumb.at(-1)?.title);
  const [active, setActive] = useState<number | null>(null);
  const [focused, setFocused] = useState(false);
  const current = active !== null && active < items.length ? active : null;
  const activeRow = current === null ? null : mode === 'grid' ? Math.floor(current / columns) : current;
  const activeShown = activeRow !== null && activeRow >= range.start && activeRow < range.end;
  const reveal = (index: number) => {
    const el = scrollRef.current;
    if (!el) return;
    const row = mode === 'grid' ? Math.floor(index / columns) : index;
    const top = scrollToShow(headerOffset + row * rowHeight, rowHeight, el.scrollTop, el.clientHeight, mode === 'detail' ? headerOffset : 0);
    if (top !== null) el.scrollTop = top;
  };
  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || e.altKey || e.ctrlKey || e.metaKey) return;
    const pageRows = Math.max(1, Math.floor(e.currentTarget.clientHeight / rowHeight) - 1);
    const next = nextActiveIndex(e.key, current, items.length, mode === 'grid' ? columns : 1, pageRows);
    if (next !== null && !(e.shiftKey && e.key === 'F10')) {
      e.preventDefault();
      setActive(next);
      reveal(next);
      return;
    }
    const item = current === null ? undefined : items[current];
    if (!item) return;
    const store = useBookmarkViewStore.getState();
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (store.isEditMode) store.toggleSelect(item.id);
      else if (e.key === ' ') return;
      else if (item.isFolder) stable.onEnterFolder(item.id);
      else if (item.url) openBookmarkLink(item.url);
    } else if ((e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) && !store.isEditMode) {
      e.preventDefault();
      const rowEl = document.getElementById(`${listId}-${item.id}`);
      const rect = rowEl?.getBoundingClientRect();
      setMenu({ item, x: (rect?.left ?? 0) + 16, y: rect?.bottom ?? 0 });
    }
  };
  const listProps =
    items.length === 0
      ? {}
      : {
          role: 'listbox',
          tabIndex: 0,
          'aria-label': listLabel,
          'aria-multiselectable': isEditMode || undefined,
          'aria-activedescendant': current !== null && activeShown ? `${listId}-${items[current].id}` : undefined,
          onKeyDown,
          onFocus: (e: React.FocusEvent) => {
            if (e.target !== e.currentTarget) return;
            setFocused(true);
            setActive((a) => (a !== null && a < items.length ? a : 0));
          },
          onBlur: (e: React.FocusEvent) => {
            if (e.target === e.currentTarget) setFocused(false);
          },
          // A click makes its item the active one, so the keyboard goes on from there.
          onMouseDown: (e: React.MouseEvent) => {
            const id = (e.target as Element).closest?.('[data-testid="bookmark-item"]')?.getAttribute('data-id');
            if (!id) return;
            const index = items.findIndex((b) => b.id === id);
            if (index >= 0) setActive(index);
          },
        };

  const limitFooter =
    showLimitHint && items.length >= 100 ? (
      <div className="border-t border-slate-200 py-3 text-center text-xs text-slate-400 dark:border-slate-700">{t('hints.maxRecordsLimit')}</div>
    ) : null;

  const detailCols = mode === 'detail' ? detailColumns(width, isEditMode) : null;
  // One text per set of columns, so memoised rows redraw only when it changes.
  const columnKey = detailCols?.join(',') ?? '';
  const renderItem = (item: Bookmark, index: number) => (
    <Item
      key={item.id}
      item={item}
      index={index}
      mode={mode}
      list={list}
      allowReorder={allowReorder}
      actions={stable}
      onMenu={openMenu}
      columns={columnKey}
      optionId={`${listId}-${item.id}`}
      active={focused && index === current}
    />
  );

  let body: ReactElement;
  if (items.length === 0) {
    body = (
      <div className="flex h-full min-h-[240px] flex-col items-center justify-center text-slate-400">
        <BookmarkIcon className="mb-3 h-12 w-12" />
        <p className="text-base font-medium text-slate-500 dark:text-slate-400">{t(EMPTY_TEXT[view][0])}</p>
        <p className="mt-1 text-sm">{t(EMPTY_TEXT[view][1])}</p>
      </div>
    );
  } else if (mode === 'grid') {
    const rows = [];
    for (let r = range.start; r < range.end; r++) {
      const slice = items.slice(r * columns, (r + 1) * columns);
      rows.push(
        <div
          key={r}
          className="grid"
          style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: GRID_GAP, height: rowHeight, paddingBottom: GRID_GAP }}
        >
          {slice.map((item, i) => renderItem(item, r * columns + i))}
        </div>,
      );
    }
    body = (
      <div className="p-4">
        <div style={{ height: range.start * rowHeight }} />
        {rows}
        <div style={{ height: (rowCount - range.end) * rowHeight }} />
      </div>
    );
  } else if (mode === 'detail') {
    const shown = detailCols ?? [];
    const cols = shown.length;
    const head: Record<DetailColumn, ReactElement> = {
      select: <th key="select" style={{ width: COLUMN_WIDTH.select }} className="px-3" />,
      title: (
        <th key="title" className="px-3">
          {t('form.title')}
        </th>
      ),
      url: (
        <th key="url" style={{ width: COLUMN_WIDTH.url }} className="px-3">
          URL
        </th>
      ),
      tags: (
        <th key="tags" style={{ width: COLUMN_WIDTH.tags }} className="px-3">
          {t('form.tags')}
        </th>
      ),
      description: (
        <th key="description" style={{ width: COLUMN_WIDTH.description }} className="px-3">
          {t('form.description')}
        </th>
      ),
      createdAt: (
        <th key="createdAt" style={{ width: COLUMN_WIDTH.createdAt }} className="px-3">
          {t('detail.createdAt')}
        </th>
      ),
      favorite: (
        <th key="favorite" style={{ width: COLUMN_WIDTH.favorite }} className="truncate px-1 text-center" title={t('common:actions.favorite')}>
          {t('common:actions.favorite')}
        </th>
      ),
    };
    body = (
      <table role="presentation" className="w-full table-fixed border-collapse text-sm">
        <thead aria-hidden className="sticky top-0 z-10 bg-slate-50 text-left text-xs font-medium text-slate-500 dark:bg-slate-800 dark:text-slate-400">
          <tr style={{ height: 41 }}>{shown.map((c) => head[c])}</tr>
        </thead>
        <tbody role="presentation">
          {range.start > 0 && (
            <tr aria-hidden style={{ height: range.start * rowHeight }}>
              <td colSpan={cols} />
            </tr>
          )}
          {items.slice(range.start, range.end).map((item, i) => renderItem(item, range.start + i))}
          {range.end < items.length && (
            <tr aria-hidden style={{ height: (items.length - range.end) * rowHeight }}>
              <td colSpan={cols} />
            </tr>
          )}
        </tbody>
      </table>
    );
  } else {
    body = (
      <div>
        <div style={{ height: range.start * rowHeight }} />
        {items.slice(range.start, range.end).map((item, i) => renderItem(item, range.start + i))}
        <div style={{ height: (items.length - range.end) * rowHeight }} />
      </div>
    );
  }

  return (
    <div
      ref={scrollRef}
      data-testid="bookmark-list"
      {...listProps}
      className="relative min-h-0 flex-1 overflow-auto outline-none"
      onDragOver={list.areaHandlers.onDragOver}
      onDrop={list.areaHandlers.onDrop}
      onDragLeave={(e) => {
        if (e.currentTarget === e.target) list.setDrag((d) => ({ ...d, overIndex: null, position: null }));
      }}
    >
      {body}
      {limitFooter}
      <BookmarkContextMenu target={menu} onClose={() => setMenu(null)} />
    </div>
  );
}

interface ItemProps {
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

const Item = memo(function Item({ item, index, mode, list, allowReorder, actions, onMenu, columns, optionId, active }: ItemProps) {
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
