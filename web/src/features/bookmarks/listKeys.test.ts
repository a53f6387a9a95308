import { describe, expect, it } from 'vitest';
import { nextActiveIndex, scrollToShow } from './listKeys';

describe('nextActiveIndex', () => {
  it.each([
    // key, current, count, columns, expected
    ['ArrowDown', null, 5, 1, 0],
    ['ArrowUp', null, 5, 1, 4],
    ['End', null, 5, 1, 4],
    ['ArrowDown', 4, 5, 1, 4],
    ['ArrowUp', 0, 5, 1, 0],
    ['ArrowRight', 2, 5, 1, null],
    ['ArrowDown', 1, 10, 4, 5],
    ['ArrowDown', 7, 10, 4, 9],
    ['ArrowRight', 3, 10, 4, 4],
    ['ArrowLeft', 0, 10, 4, 0],
    ['PageDown', 0, 100, 1, 10],
    ['PageUp', 5, 100, 1, 0],
    ['Home', 50, 100, 1, 0],
    ['Enter', 3, 5, 1, null],
    ['ArrowDown', 9, 3, 1, 2],
    ['ArrowDown', null, 0, 1, null],
  ] as const)('%s from %s of %i (%i columns) goes to %s', (key, current, count, columns, expected) => {
    expect(nextActiveIndex(key, current, count, columns, 10)).toBe(expected);
  });
});

describe('scrollToShow', () => {
  it.each([
    [100, 40, 0, 400, 0, null],
    [420, 40, 0, 400, 0, 60],
    [80, 40, 100, 400, 0, 80],
    // Under a 41 px sticky header a row is hidden until it is below the header.
    [120, 41, 100, 400, 41, 79],
  ])('row at %i (height %i), scrolled to %i in %i px, header %i: %s', (top, h, scroll, view, sticky, expected) => {
    expect(scrollToShow(top, h, scroll, view, sticky)).toBe(expected);
  });
});
