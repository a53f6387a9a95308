import { describe, expect, it, vi } from 'vitest';
import {
  assigningPercent,
  collectFolderPaths,
  countFolders,
  estimatedTime,
  isTwoPhase,
  organizeInTwoPhases,
  previewFolders,
  type Phase2Input,
} from './organizeLogic';

describe('phases', () => {
  it('one pass up to 100 bookmarks, two phases above', () => {
    expect(isTwoPhase(100)).toBe(false);
    expect(isTwoPhase(101)).toBe(true);
  });
});

describe('estimates and progress', () => {
  it.each([
    [10, { key: 'estimatedTime.10-30s' }],
    [11, { key: 'estimatedTime.30-60s' }],
    [100, { key: 'estimatedTime.1-2m' }],
    [250, { key: 'estimatedTime.dynamic', min: 6, max: 9 }],
    [101, { key: 'estimatedTime.dynamic', min: 4, max: 6 }],
  ])('estimate for %i bookmarks', (count, expected) => {
    expect(estimatedTime(count)).toEqual(expected);
  });

  it('shows the batch being worked on, never 100', () => {
    expect([1, 2, 3].map((b) => assigningPercent(b, 3))).toEqual([33, 66, 99]);
    expect(assigningPercent(1, 1)).toBe(99);
  });
});

describe('two-phase run', () => {
  const structure = [
    { name: 'A', children: [{ name: 'B', children: [] }] },
    { name: 'C', children: [] },
  ];

  it('lists folder paths depth first', () => {
    expect(collectFolderPaths(structure)).toEqual(['A', 'A/B', 'C']);
    expect(countFolders(structure)).toBe(3);
  });

  function commands(count: number) {
    const briefs = Array.from({ length: count }, (_, i) => ({ id: `b${i}`, title: `t${i}`, domain: 'x' }));
    return {
      phase1: vi.fn(async () => ({ structure })),
      briefs: vi.fn(async () => briefs),
      phase2: vi.fn(async (input: Phase2Input, _locale: string) => ({
        assignments: input.bookmarks.map((b) => ({ bookmarkId: b.id, folderPath: 'A/B' })),
      })),
    };
  }

  it('sends batches of 50 in order with their index and total', async () => {
    const c = commands(120);
    const progress: unknown[] = [];
    const result = await organizeInTwoPhases(['x'], 'en', c, (p) => progress.push(p));
    expect(c.phase2.mock.calls.map(([input, locale]) => [input.bookmarks.length, input.batchIndex, input.totalBatches, locale])).toEqual([
      [50, 0, 3, 'en'],
      [50, 1, 3, 'en'],
      [20, 2, 3, 'en'],
    ]);
    expect(c.phase2.mock.calls[0][0].folders).toEqual(['A', 'A/B', 'C']);
    expect(progress).toEqual([
      { phase: 'generating_structure' },
      { phase: 'assigning_bookmarks', currentBatch: 1, totalBatches: 3 },
      { phase: 'assigning_bookmarks', currentBatch: 2, totalBatches: 3 },
      { phase: 'assigning_bookmarks', currentBatch: 3, totalBatches: 3 },
    ]);
    expect(result?.assignments).toHaveLength(120);
  });

  it('a cancelled run sends no further batches and yields nothing', async () => {
    const c = commands(150);
    let current = true;
    c.phase2.mockImplementation(async (input: Phase2Input) => {
      current = false; // cancelled while the first batch was out
      return { assignments: input.bookmarks.map((b) => ({ bookmarkId: b.id, folderPath: 'C' })) };
    });
    expect(
      await organizeInTwoPhases(
        ['x'],
        'zh',
        c,
        () => {},
        () => current,
      ),
    ).toBeNull();
    expect(c.phase2).toHaveBeenCalledTimes(1);
  });

  it('places an assignment to A/B under the subfolder B of A', () => {
    const folders = previewFolders({ kind: 'two', value: { structure, assignments: [{ bookmarkId: 'x', folderPath: 'A/B' }] } });
    expect(folders[0].bookmarkIds).toEqual([]);
    expect(folders[0].children[0].bookmarkIds).toEqual(['x']);
    expect(folders[1].bookmarkIds).toEqual([]);
  });
});
