import { describe, expect, it } from 'vitest';
import { COLUMN_WIDTH, TITLE_MIN_WIDTH, detailColumns } from './detailColumns';

// List widths of the browser at window widths 800, 900 and 1280 (both sidebars open), and a wide one.
describe('detailColumns', () => {
  it.each([
    [368, false, ['title', 'favorite']],
    [468, false, ['title', 'url', 'favorite']],
    [468, true, ['select', 'title', 'favorite']],
    [848, false, ['title', 'url', 'tags', 'createdAt', 'favorite']],
    [1400, false, ['title', 'url', 'tags', 'description', 'createdAt', 'favorite']],
  ])('at %i px (selecting: %s) shows %j', (width, selecting, expected) => {
    const columns = detailColumns(width, selecting);
    expect(columns).toEqual(expected);
    const fixed = columns.reduce((sum, c) => sum + (c === 'title' ? 0 : COLUMN_WIDTH[c]), 0);
    expect(width - fixed).toBeGreaterThanOrEqual(TITLE_MIN_WIDTH);
  });

  it('never drops the title or the favourite, however narrow', () => {
    expect(detailColumns(0, true)).toEqual(['select', 'title', 'favorite']);
  });
});
