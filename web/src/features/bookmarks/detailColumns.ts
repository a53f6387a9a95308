// Which columns the detail table shows at a width: the title keeps a readable
// width and the less important columns give way first.

export type DetailColumn = 'select' | 'title' | 'url' | 'tags' | 'description' | 'createdAt' | 'favorite';

// Fixed widths in pixels; the title takes what is left.
export const COLUMN_WIDTH: Record<Exclude<DetailColumn, 'title'>, number> = {
  select: 40,
  url: 160,
  tags: 200,
  description: 160,
  createdAt: 112,
  favorite: 76,
};

export const TITLE_MIN_WIDTH = 220;

// Dropped in this order while the title would get less than its minimum.
const GIVE_WAY: DetailColumn[] = ['description', 'createdAt', 'tags', 'url'];

const ORDER: DetailColumn[] = ['select', 'title', 'url', 'tags', 'description', 'createdAt', 'favorite'];

export function detailColumns(width: number, selecting: boolean): DetailColumn[] {
  const shown = new Set<DetailColumn>(ORDER.filter((c) => c !== 'select' || selecting));
  const fixed = () => [...shown].reduce((sum, c) => sum + (c === 'title' ? 0 : COLUMN_WIDTH[c]), 0);
  for (const column of GIVE_WAY) {
    if (width - fixed() >= TITLE_MIN_WIDTH) break;
    shown.delete(column);
  }
  return ORDER.filter((c) => shown.has(c));
}
