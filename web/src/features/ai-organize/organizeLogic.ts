// Pure parts of the folder organisation: the two-phase run, the preview
// trees and the estimates. No React, no I/O.

export const ORGANIZE_BATCH_SIZE = 50;
export const TWO_PHASE_THRESHOLD = 100;
export const ORGANIZE_MAX_BOOKMARKS = 1000;

export interface FolderNode {
  name: string;
  children: FolderNode[];
  bookmarkIds: string[];
}
export interface BookmarkMove {
  bookmarkId: string;
  targetPath: string[];
}
export interface OrganizeResult {
  suggestedStructure: FolderNode[];
  bookmarkMoves: BookmarkMove[];
}
export interface FolderStructure {
  name: string;
  children: FolderStructure[];
}
export interface Phase1Result {
  structure: FolderStructure[];
}
export interface BookmarkBrief {
  id: string;
  title: string;
  domain: string;
}
export interface Phase2Input {
  folders: string[];
  bookmarks: BookmarkBrief[];
  batchIndex: number;
  totalBatches: number;
}
export interface BookmarkAssignment {
  bookmarkId: string;
  folderPath: string;
}
export interface Phase2Result {
  assignments: BookmarkAssignment[];
}
export interface TwoPhaseOrganizeResult {
  structure: FolderStructure[];
  assignments: BookmarkAssignment[];
}
export interface OrganizeApplyResult {
  foldersCreated: number;
  bookmarksMoved: number;
}
export interface OrganizeProgress {
  phase: 'generating_structure' | 'assigning_bookmarks';
  currentBatch?: number;
  totalBatches?: number;
}

/** Depth first, each folder's path before its children's. */
export function collectFolderPaths(structure: FolderStructure[], prefix = ''): string[] {
  const paths: string[] = [];
  for (const f of structure) {
    const path = prefix ? `${prefix}/${f.name}` : f.name;
    paths.push(path);
    paths.push(...collectFolderPaths(f.children, path));
  }
  return paths;
}

export function countFolders(structure: { children: unknown[] }[]): number {
  let n = 0;
  for (const f of structure) n += 1 + countFolders(f.children as { children: unknown[] }[]);
  return n;
}

export function isTwoPhase(bookmarkCount: number): boolean {
  return bookmarkCount > TWO_PHASE_THRESHOLD;
}

export function splitBatches<T>(items: T[], size = ORGANIZE_BATCH_SIZE): T[][] {
  const batches: T[][] = [];
  for (let i = 0; i < items.length; i += size) batches.push(items.slice(i, i + size));
  return batches;
}

/** The batch being worked on, capped at 99 so the bar never reads done early. */
export function assigningPercent(currentBatch: number, totalBatches: number): number {
  if (totalBatches <= 0) return 0;
  return Math.min(99, Math.floor((currentBatch / totalBatches) * 100));
}

export type EstimatedTime =
  | { key: 'estimatedTime.10-30s' }
  | { key: 'estimatedTime.30-60s' }
  | { key: 'estimatedTime.1-2m' }
  | { key: 'estimatedTime.dynamic'; min: number; max: number };

export function estimatedTime(bookmarkCount: number): EstimatedTime {
  if (bookmarkCount <= 10) return { key: 'estimatedTime.10-30s' };
  if (bookmarkCount <= 50) return { key: 'estimatedTime.30-60s' };
  if (bookmarkCount <= 100) return { key: 'estimatedTime.1-2m' };
  const min = 2 * Math.ceil(bookmarkCount / 100);
  return { key: 'estimatedTime.dynamic', min, max: Math.ceil(1.5 * min) };
}

export interface TwoPhaseCommands {
  phase1(bookmarkIds: string[], locale: string): Promise<Phase1Result>;
  briefs(bookmarkIds: string[]): Promise<BookmarkBrief[]>;
  phase2(input: Phase2Input, locale: string): Promise<Phase2Result>;
}

/**
 * Runs the two-phase organisation strictly in sequence. `isCurrent` is asked
 * before each step: a run that was cancelled or superseded sends no further
 * batches and reports no more progress.
 */
export async function organizeInTwoPhases(
  ids: string[],
  locale: string,
  commands: TwoPhaseCommands,
  onProgress: (p: OrganizeProgress) => void,
  isCurrent: () => boolean = () => true,
): Promise<TwoPhaseOrganizeResult | null> {
  onProgress({ phase: 'generating_structure' });
  const phase1 = await commands.phase1(ids, locale);
  if (!isCurrent()) return null;
  const briefs = await commands.briefs(ids);
  if (!isCurrent()) return null;
  const folders = collectFolderPaths(phase1.structure);
  const batches = splitBatches(briefs);
  const assignments: BookmarkAssignment[] = [];
  for (let i = 0; i < batches.length; i++) {
    if (!isCurrent()) return null;
    onProgress({ phase: 'assigning_bookmarks', currentBatch: i + 1, totalBatches: batches.length });
    const reply = await commands.phase2({ folders, bookmarks: batches[i], batchIndex: i, totalBatches: batches.length }, locale);
    assignments.push(...reply.assignments);
  }
  if (!isCurrent()) return null;
  return { structure: phase1.structure, assignments };
}

export interface PreviewFolder {
  name: string;
  path: string;
  children: PreviewFolder[];
  bookmarkIds: string[];
}

/** The After pane's folders, whichever kind of result was proposed. */
export function previewFolders(result: { kind: 'one'; value: OrganizeResult } | { kind: 'two'; value: TwoPhaseOrganizeResult }): PreviewFolder[] {
  if (result.kind === 'one') {
    const map = (nodes: FolderNode[], prefix: string): PreviewFolder[] =>
      nodes.map((f) => {
        const path = prefix ? `${prefix}/${f.name}` : f.name;
        return { name: f.name, path, children: map(f.children, path), bookmarkIds: f.bookmarkIds };
      });
    return map(result.value.suggestedStructure, '');
  }
  const byPath = new Map<string, string[]>();
  for (const a of result.value.assignments) {
    const list = byPath.get(a.folderPath) ?? [];
    list.push(a.bookmarkId);
    byPath.set(a.folderPath, list);
  }
  const map = (nodes: FolderStructure[], prefix: string): PreviewFolder[] =>
    nodes.map((f) => {
      const path = prefix ? `${prefix}/${f.name}` : f.name;
      return { name: f.name, path, children: map(f.children, path), bookmarkIds: byPath.get(path) ?? [] };
    });
  return map(result.value.structure, '');
}
