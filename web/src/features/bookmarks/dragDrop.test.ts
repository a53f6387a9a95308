import { describe, expect, it } from 'vitest';
import { dropPositionFor, readDragPayload, reorderTarget } from './dragDrop';

describe('reorderTarget', () => {
  // Items A B C D at indexes 0..3; the sent position counts siblings without the dragged item.
  it.each([
    ['A onto lower half of C', 'below', 2, 0, 2],
    ['A onto upper half of C', 'above', 2, 0, 1],
    ['D onto upper half of B', 'above', 1, 3, 1],
    ['D onto lower half of B', 'below', 1, 3, 2],
    ['no position, start unknown', null, 2, -1, 2],
    ['below, start unknown', 'below', 2, -1, 3],
  ] as const)('%s', (_name, pos, index, source, expected) => {
    expect(reorderTarget(pos, index, source)).toBe(expected);
  });
});

describe('dropPositionFor', () => {
  it.each([
    [true, 10, 100, 'above'],
    [true, 50, 100, 'inside'],
    [true, 80, 100, 'below'],
    [false, 49, 100, 'above'],
    [false, 50, 100, 'below'],
  ] as const)('folder=%s y=%s', (isFolder, y, h, expected) => {
    expect(dropPositionFor(isFolder, y, h)).toBe(expected);
  });
});

describe('readDragPayload', () => {
  it.each([
    ['', null],
    ['not json', null],
    ['42', null],
    ['{}', { bookmarkIds: [], sourceIndex: -1 }],
    ['{"bookmarkIds":["a",3],"sourceIndex":2}', { bookmarkIds: ['a'], sourceIndex: 2 }],
  ])('%s', (text, expected) => {
    expect(readDragPayload(text)).toEqual(expected);
  });
});
