import { describe, expect, it } from 'vitest';
import { bookmarksBeneathAll, countChosenBookmarks, isChosen, toggleChosen, type OrganizeItem, type OrganizeShape } from './organizeSelection';

// work{ a, sub{ b, c } }, d, empty{} — with work and sub opened, so their
// items are loaded, as they are on screen before one can be clicked.
const folders = [
  { id: 'work', parentId: null, bookmarkCount: 1 },
  { id: 'sub', parentId: 'work', bookmarkCount: 2 },
  { id: 'empty', parentId: null, bookmarkCount: 0 },
];
const item = (id: string, parentId: string | null, isFolder = false): OrganizeItem => ({ id, parentId, title: id, isFolder });
const children: Record<string, OrganizeItem[]> = {
  '': [item('work', null, true), item('d', null), item('empty', null, true)],
  work: [item('a', 'work'), item('sub', 'work', true)],
  sub: [item('b', 'sub'), item('c', 'sub')],
};
const all = new Map(
  Object.values(children)
    .flat()
    .map((i) => [i.id, i]),
);
const totals = bookmarksBeneathAll(folders);
const shape: OrganizeShape = {
  parentOf: (id) => all.get(id)?.parentId,
  isFolder: (id) => all.get(id)?.isFolder === true,
  bookmarksBeneath: (id) => totals.get(id) ?? 0,
  childrenOf: (id) => children[id ?? ''],
};
const sorted = (ids: Iterable<string>) => [...ids].sort();

describe('organisation picker selection', () => {
  it("adds each folder's own bookmarks to every folder above it", () => {
    expect(Object.fromEntries(totals)).toEqual({ work: 3, sub: 2, empty: 0 });
  });

  it.each([
    [[], 0],
    [['work'], 3],
    [['sub', 'd'], 3],
    [['empty'], 0],
    [['a', 'c'], 2],
  ])('counts %j as %i bookmarks', (ids, expected) => {
    expect(countChosenBookmarks(new Set(ids), shape)).toBe(expected);
  });

  it('a chosen folder stands for everything beneath it, and takes over what was chosen inside it', () => {
    const chosen = toggleChosen(new Set(['b', 'd']), shape, item('work', null, true));
    expect(sorted(chosen)).toEqual(['d', 'work']);
    expect(['a', 'sub', 'b', 'c'].every((id) => isChosen(chosen, shape, id))).toBe(true);
    expect(isChosen(chosen, shape, 'empty')).toBe(false);
    expect(sorted(toggleChosen(chosen, shape, item('work', null, true)))).toEqual(['d']);
  });

  it('unchoosing an item inside a chosen folder keeps the rest of that folder chosen', () => {
    const chosen = toggleChosen(new Set(['work']), shape, item('b', 'sub'));
    expect(sorted(chosen)).toEqual(['a', 'c']);
    expect(countChosenBookmarks(chosen, shape)).toBe(2);
    expect(sorted(toggleChosen(new Set(['work']), shape, item('sub', 'work', true)))).toEqual(['a']);
  });
});
