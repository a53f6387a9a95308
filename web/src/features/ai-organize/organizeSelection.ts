// The organisation picker's selection over a tree that is only partly loaded:
// the space's folders are all known (with the number of bookmarks directly
// in each), bookmarks only where a folder was opened. A selected folder
// stands for everything beneath it, so the selection holds only the top-most
// ids chosen and never an id beneath another one. No React, no I/O.

export interface OrganizeItem {
  id: string;
  parentId: string | null;
  title: string;
  isFolder: boolean;
}

export interface OrganizeShape {
  /** The parent of a known folder or loaded bookmark (null at the top); undefined when unknown. */
  parentOf(id: string): string | null | undefined;
  isFolder(id: string): boolean;
  /** Bookmarks anywhere beneath a folder. */
  bookmarksBeneath(folderId: string): number;
  /** A folder's loaded children (null: the top level); undefined while not loaded. */
  childrenOf(folderId: string | null): readonly OrganizeItem[] | undefined;
}

const MAX_DEPTH = 256;

/** The ancestors of an id, nearest first. */
export function ancestorsOf(shape: OrganizeShape, id: string): string[] {
  const chain: string[] = [];
  for (let p = shape.parentOf(id); p && chain.length < MAX_DEPTH && !chain.includes(p); p = shape.parentOf(p)) chain.push(p);
  return chain;
}

/** Chosen itself or through a folder above it. */
export function isChosen(selected: ReadonlySet<string>, shape: OrganizeShape, id: string): boolean {
  return selected.has(id) || ancestorsOf(shape, id).some((a) => selected.has(a));
}

export function countChosenBookmarks(selected: ReadonlySet<string>, shape: OrganizeShape): number {
  let count = 0;
  for (const id of selected) count += shape.isFolder(id) ? shape.bookmarksBeneath(id) : 1;
  return count;
}

/**
 * Flips one item. Unchoosing an item chosen through a folder above it
 * replaces that folder by everything on the way down except the item.
 */
export function toggleChosen(selected: ReadonlySet<string>, shape: OrganizeShape, item: OrganizeItem): Set<string> {
  const next = new Set(selected);
  if (next.delete(item.id)) return next;
  const chain = ancestorsOf(shape, item.id);
  const from = chain.findIndex((a) => selected.has(a));
  if (from < 0) {
    next.add(item.id);
    if (item.isFolder) for (const id of selected) if (ancestorsOf(shape, id).includes(item.id)) next.delete(id);
    return next;
  }
  next.delete(chain[from]);
  const path = [...chain.slice(0, from).reverse(), item.id];
  let folder = chain[from];
  for (const onPath of path) {
    for (const child of shape.childrenOf(folder) ?? []) if (child.id !== onPath) next.add(child.id);
    folder = onPath;
  }
  return next;
}

/** Bookmarks beneath each folder, from the number directly in each. */
export function bookmarksBeneathAll(folders: Iterable<{ id: string; parentId: string | null; bookmarkCount: number }>): Map<string, number> {
  const direct = new Map<string, number>();
  const parents = new Map<string, string | null>();
  for (const f of folders) {
    direct.set(f.id, f.bookmarkCount);
    parents.set(f.id, f.parentId);
  }
  const totals = new Map(direct);
  // Each folder's own bookmarks count for every folder above it.
  for (const [id, parent] of parents) {
    const count = direct.get(id) ?? 0;
    if (count === 0) continue;
    let hops = 0;
    for (let p = parent; p && hops < MAX_DEPTH; p = parents.get(p) ?? null, hops++) totals.set(p, (totals.get(p) ?? 0) + count);
  }
  return totals;
}
