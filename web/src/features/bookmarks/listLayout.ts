import type { DisplayMode } from '@/stores/settings';

// Each row's height, border included; the windowing counts on every row of a mode being as tall.
export const ROW_HEIGHT: Record<Exclude<DisplayMode, 'grid'>, number> = { list: 76, compact: 33, detail: 41 };

// The detail table's sticky header row, as tall as one of its rows.
export const DETAIL_HEADER_HEIGHT = ROW_HEIGHT.detail;

const GRID_MIN = 160;
export const GRID_GAP = 16;
// The grid's padding (p-4) on each side.
const GRID_PADDING = 16;
// The line under a card's picture that holds its title.
const GRID_TITLE = 40;
// Card pictures are 4:3 (aspect-[4/3]), so as tall as three quarters of the card's width.
const CARD_PICTURE_RATIO = 3 / 4;

/** How many cards fit side by side in `width`, and the height of one row of them with its gap. */
export function gridLayout(width: number) {
  const inner = Math.max(width, GRID_MIN + 2 * GRID_PADDING) - 2 * GRID_PADDING;
  const columns = Math.max(1, Math.floor((inner + GRID_GAP) / (GRID_MIN + GRID_GAP)));
  const cardWidth = (inner - (columns - 1) * GRID_GAP) / columns;
  return { columns, rowHeight: cardWidth * CARD_PICTURE_RATIO + GRID_TITLE + GRID_GAP };
}

export interface ListGeometry {
  /** Items per row: the grid's columns, else 1. */
  columns: number;
  rowCount: number;
  rowHeight: number;
  /** What comes above the first row in the scrolled box: the table header or the grid's padding. */
  headerOffset: number;
}

export function listGeometry(mode: DisplayMode, width: number, itemCount: number): ListGeometry {
  if (mode === 'grid') {
    const { columns, rowHeight } = gridLayout(width);
    return { columns, rowCount: Math.ceil(itemCount / columns), rowHeight, headerOffset: GRID_PADDING };
  }
  return { columns: 1, rowCount: itemCount, rowHeight: ROW_HEIGHT[mode], headerOffset: mode === 'detail' ? DETAIL_HEADER_HEIGHT : 0 };
}

/** The row an item sits in. */
export const rowOf = (index: number, columns: number) => Math.floor(index / columns);
