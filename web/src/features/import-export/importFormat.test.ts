import { describe, expect, it } from 'vitest';
import { fileNameOf } from '@/platform/paths';
import { progressPercent } from './importFormat';

describe('import display', () => {
  it.each([
    [0, 0, 0],
    [5, 5, 100],
    [1, 3, 33],
    [1, 200, 1], // 0.5 rounds upward
    [50, 120, 42],
  ])('%i of %i is %i%%', (current, total, pct) => {
    expect(progressPercent(current, total)).toBe(pct);
  });

  it.each([
    ['/home/me/bookmarks.html', 'bookmarks.html'],
    ['C:\\Users\\me\\export.html', 'export.html'],
    ['mixed/dir\\file.html', 'file.html'],
    ['plain.html', 'plain.html'],
  ])('file name of %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});
