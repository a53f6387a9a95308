import type React from 'react';
import { useId, useState, type RefObject } from 'react';
import type { Bookmark } from '@/api/types';
import { openBookmarkLink } from '@/platform/openLink';
import { useBookmarkViewStore } from '@/stores/bookmarkView';
import type { ItemMenuTarget } from './BookmarkContextMenu';
import { rowOf, type ListGeometry } from './listLayout';
import { nextActiveIndex, scrollToShow } from './listKeys';
import type { WindowRange } from './useWindowedRange';

// Where a menu opened from the keyboard appears: under its item, a little in from the left.
const KEYBOARD_MENU_INSET = 16;

interface ListKeyboardInput {
  items: Bookmark[];
  geometry: ListGeometry;
  range: WindowRange;
  scrollRef: RefObject<HTMLDivElement | null>;
  /** Only the detail table keeps a header above the rows while scrolling. */
  stickyHeader: boolean;
  onEnterFolder(id: string): void;
  onMenu(target: ItemMenuTarget): void;
}

/**
 * The list takes the focus and its active item is the active descendant: arrows,
 * pages and home/end move it, Enter opens it, the menu key opens its menu.
 * Gives the element props of the list box, the id of each item's option and the active index.
 */
export function useListKeyboard({ items, geometry, range, scrollRef, stickyHeader, onEnterFolder, onMenu }: ListKeyboardInput) {
  const { columns, rowHeight, headerOffset } = geometry;
  const listId = useId();
  const optionId = (item: Bookmark) => `${listId}-${item.id}`;
  const listLabel = useBookmarkViewStore((s) => s.breadcrumb.at(-1)?.title);
  const isEditMode = useBookmarkViewStore((s) => s.isEditMode);
  const [active, setActive] = useState<number | null>(null);
  const [focused, setFocused] = useState(false);
  const current = active !== null && active < items.length ? active : null;
  const activeRow = current === null ? null : rowOf(current, columns);
  const activeShown = activeRow !== null && activeRow >= range.start && activeRow < range.end;

  const reveal = (index: number) => {
    const el = scrollRef.current;
    if (!el) return;
    const top = scrollToShow(headerOffset + rowOf(index, columns) * rowHeight, rowHeight, el.scrollTop, el.clientHeight, stickyHeader ? headerOffset : 0);
    if (top !== null) el.scrollTop = top;
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || e.altKey || e.ctrlKey || e.metaKey) return;
    const pageRows = Math.max(1, Math.floor(e.currentTarget.clientHeight / rowHeight) - 1);
    const next = nextActiveIndex(e.key, current, items.length, columns, pageRows);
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
      else if (item.isFolder) onEnterFolder(item.id);
      else if (item.url) openBookmarkLink(item.url);
    } else if ((e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) && !store.isEditMode) {
      e.preventDefault();
      const rect = document.getElementById(optionId(item))?.getBoundingClientRect();
      onMenu({ item, x: (rect?.left ?? 0) + KEYBOARD_MENU_INSET, y: rect?.bottom ?? 0 });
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
          'aria-activedescendant': current !== null && activeShown ? optionId(items[current]) : undefined,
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

  // The item outlined as the keyboard's: only while the list has the focus.
  const shownActive = focused ? current : null;
  return { listProps, optionId, shownActive };
}
