import type React from 'react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import type { DisplayMode } from '@/stores/settings';
import { useBookmarkViewStore, type BookmarkView } from '@/stores/bookmarkView';
import { BookmarkContextMenu, type ItemMenuTarget } from './BookmarkContextMenu';
import { Item } from './BookmarkItem';
import { detailColumns } from './detailColumns';
import { DetailTable, EmptyList, GridRows, PlainRows } from './ListBodies';
import { listGeometry } from './listLayout';
import { useListDrag, type ListActions } from './useItemDrag';
import { useListKeyboard } from './useListKeyboard';
import { useWindowedRange } from './useWindowedRange';

interface BookmarkListProps extends ListActions {
  items: Bookmark[];
  displayMode: string;
  showLimitHint?: boolean;
  // What the list is, for the text shown when it is empty.
  view?: BookmarkView;
  // Reorder drops are taken only where the list is the items' own siblings.
  allowReorder: boolean;
}

// The app sends at most this many recently added items; at that many the list says so.
const RECENT_LIMIT = 100;

const DISPLAY_MODES: readonly DisplayMode[] = ['list', 'grid', 'compact', 'detail'];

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

// Stable callbacks that always reach the page's latest actions, so memoised items keep them.
function useStableActions(actions: ListActions): ListActions {
  const latest = useRef(actions);
  useLayoutEffect(() => {
    latest.current = actions;
  });
  return useMemo<ListActions>(
    () => ({
      onReorder: (id, p) => latest.current.onReorder(id, p),
      onMoveToFolder: (ids, f) => latest.current.onMoveToFolder(ids, f),
      onEnterFolder: (id) => latest.current.onEnterFolder(id),
      onToggleFavorite: (id) => latest.current.onToggleFavorite(id),
      onTagClick: (name) => latest.current.onTagClick(name),
    }),
    [],
  );
}

export function BookmarkList({ items, displayMode, showLimitHint, view = 'folder', allowReorder, ...actions }: BookmarkListProps) {
  const { t } = useTranslation('bookmarks');
  const mode: DisplayMode = DISPLAY_MODES.includes(displayMode as DisplayMode) ? (displayMode as DisplayMode) : 'list';
  const scrollRef = useRef<HTMLDivElement>(null);
  const width = useWidth(scrollRef);
  const stable = useStableActions(actions);
  const list = useListDrag(items.length, allowReorder, stable);
  const isEditMode = useBookmarkViewStore((s) => s.isEditMode);

  // One menu for the whole list, at the item right-clicked or chosen from the keyboard.
  const [menu, setMenu] = useState<ItemMenuTarget | null>(null);
  const openMenu = useCallback(
    (item: Bookmark, e: React.MouseEvent) => {
      e.preventDefault();
      if (isEditMode) return;
      setMenu({ item, x: e.clientX, y: e.clientY });
    },
    [isEditMode],
  );

  const geometry = listGeometry(mode, width, items.length);
  const range = useWindowedRange(scrollRef, geometry.rowCount, geometry.rowHeight, geometry.headerOffset);
  const { listProps, optionId, shownActive } = useListKeyboard({
    items,
    geometry,
    range,
    scrollRef,
    stickyHeader: mode === 'detail',
    onEnterFolder: stable.onEnterFolder,
    onMenu: setMenu,
  });

  const detailCols = mode === 'detail' ? detailColumns(width, isEditMode) : [];
  // One text per set of columns, so memoised rows redraw only when it changes.
  const columnKey = detailCols.join(',');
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
      optionId={optionId(item)}
      active={index === shownActive}
    />
  );

  const bodyProps = { items, range, geometry, renderItem };
  let body: ReactElement;
  if (items.length === 0) body = <EmptyList view={view} />;
  else if (mode === 'grid') body = <GridRows {...bodyProps} />;
  else if (mode === 'detail') body = <DetailTable {...bodyProps} columns={detailCols} />;
  else body = <PlainRows {...bodyProps} />;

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
      {showLimitHint && items.length >= RECENT_LIMIT && (
        <div className="border-t border-slate-200 py-3 text-center text-xs text-slate-400 dark:border-slate-700">{t('hints.maxRecordsLimit')}</div>
      )}
      <BookmarkContextMenu target={menu} onClose={() => setMenu(null)} />
    </div>
  );
}
