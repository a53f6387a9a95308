import { describe, expect, it } from 'vitest';
import { windowFor } from './useWindowedRange';

describe('windowFor', () => {
  it.each([
    ['top of a long list', 0, 800, 50000, 40, 5, { start: 0, end: 25 }],
    ['middle', 40000, 800, 50000, 40, 5, { start: 995, end: 1025 }],
    ['past the end', 10_000_000, 800, 100, 40, 5, { start: 94, end: 100 }],
    ['empty', 0, 800, 0, 40, 5, { start: 0, end: 0 }],
    ['short list', 0, 800, 3, 40, 5, { start: 0, end: 3 }],
  ])('%s', (_n, top, h, count, rowH, over, expected) => {
    expect(windowFor(top, h, count, rowH, over)).toEqual(expected);
  });
});
