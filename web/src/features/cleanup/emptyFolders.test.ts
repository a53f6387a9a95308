import { describe, expect, it } from 'vitest';
import { findEmptyFolders, folderLocation, stillEmpty, type ListedItem } from './emptyFolders';

const f = (id: string, parentId: string | null = null): ListedItem => ({ id, parentId, title: id, isFolder: true });
const b = (id: string, parentId: string | null = null): ListedItem => ({ id, parentId, title: id, isFolder: false });

describe('empty folders', () => {
  it('lists only folders without children, in listing order, with their location', () => {
    const items = [f('Work'), f('Projects', 'Work'), f('Deep', 'Projects'), f('Top'), f('Full'), b('x', 'Full'), f('A'), f('B', 'A')];
    const found = findEmptyFolders(items);
    expect(found.map((e) => e.id)).toEqual(['Deep', 'Top', 'B']);
    expect(found.map((e) => folderLocation(e, 'Root'))).toEqual(['Work / Projects', 'Root', 'A']);
  });

  it('stops at a parent that is not listed and on a cycle', () => {
    expect(findEmptyFolders([f('lost', 'gone')])[0].ancestors).toEqual([]);
    const cyc = [f('p', 'q'), f('q', 'p'), f('e', 'p')];
    expect(findEmptyFolders(cyc)[0].ancestors).toEqual(['q', 'p']);
  });

  it('a folder that received an item since the scan is no longer deleted', () => {
    const now = [f('a'), f('b'), b('late', 'b')];
    expect(stillEmpty(['a', 'b', 'missing'], now)).toEqual({ keep: ['a'], dropped: ['b', 'missing'] });
  });
});
