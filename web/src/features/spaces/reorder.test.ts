import { describe, expect, it } from 'vitest';
import { moveToPosition } from './reorder';

const list = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
const ids = (l: { id: string }[] | null) => l && l.map((s) => s.id).join('');

describe('moveToPosition', () => {
  it.each([
    ['a', 2, 'bca'],
    ['c', 0, 'cab'],
    ['b', 1, null],
    [null, 1, null],
    ['gone', 0, null],
  ] as const)('%s to %s', (id, to, expected) => {
    expect(ids(moveToPosition(list, id, to))).toBe(expected);
  });
});
