// Where the keyboard moves the active item of the bookmark list. `columns` is
// 1 except in the grid, where left and right step along a row and up and down
// go a row at a time. null: the key does not move.
export function nextActiveIndex(key: string, current: number | null, count: number, columns: number, pageRows: number): number | null {
  if (count === 0) return null;
  const at = current === null ? -1 : Math.min(current, count - 1);
  const clamp = (i: number) => Math.max(0, Math.min(count - 1, i));
  if (current === null && key !== 'End')
    return ['ArrowDown', 'ArrowRight', 'Home', 'PageDown'].includes(key) ? 0 : key === 'ArrowUp' || key === 'ArrowLeft' ? count - 1 : null;
  switch (key) {
    case 'ArrowDown':
      return clamp(at + columns);
    case 'ArrowUp':
      return clamp(at - columns);
    case 'ArrowRight':
      return columns > 1 ? clamp(at + 1) : null;
    case 'ArrowLeft':
      return columns > 1 ? clamp(at - 1) : null;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    case 'PageDown':
      return clamp(at + Math.max(1, pageRows) * columns);
    case 'PageUp':
      return clamp(at - Math.max(1, pageRows) * columns);
    default:
      return null;
  }
}

// The scroll position that brings a row fully into view below a sticky header of `stickyTop` px; null: it is in view.
export function scrollToShow(rowTop: number, rowHeight: number, scrollTop: number, viewHeight: number, stickyTop: number): number | null {
  if (rowTop - stickyTop < scrollTop) return Math.max(0, rowTop - stickyTop);
  if (rowTop + rowHeight > scrollTop + viewHeight) return rowTop + rowHeight - viewHeight;
  return null;
}
