import { describe, expect, it } from 'vitest';
import { gridLayout, listGeometry } from './listLayout';

describe('grid layout', () => {
  // Cards are at least 160 wide with 16 between them, inside 16 of padding each side.
  it.each([
    [0, 1],
    [191, 1],
    [367, 1],
    [368, 2],
    [544, 3],
    [1200, 6],
  ])('fits at width %i %i columns', (width, columns) => {
    expect(gridLayout(width).columns).toBe(columns);
  });

  it('makes a row as tall as a 4:3 picture, its title line and the gap', () => {
    // Two columns of (400 - 32 - 16) / 2 = 176.
    expect(gridLayout(400).rowHeight).toBe(176 * 0.75 + 40 + 16);
  });

  it('counts whole rows of cards and leaves room for the padding or the table header above the first', () => {
    expect(listGeometry('grid', 400, 5)).toMatchObject({ columns: 2, rowCount: 3, headerOffset: 16 });
    expect(listGeometry('detail', 400, 5)).toEqual({ columns: 1, rowCount: 5, rowHeight: 41, headerOffset: 41 });
    expect(listGeometry('list', 400, 5)).toEqual({ columns: 1, rowCount: 5, rowHeight: 76, headerOffset: 0 });
  });
});
