// Finding the folders of a space that hold nothing, and where they sit.

export interface ListedItem {
  id: string;
  parentId?: string | null;
  title: string;
  isFolder: boolean;
}

export interface EmptyFolder {
  id: string;
  title: string;
  /** Ancestor titles from the top; empty for a top-level folder. */
  ancestors: string[];
}

export function findEmptyFolders(items: ListedItem[]): EmptyFolder[] {
  const parents = new Set<string>();
  const byId = new Map<string, ListedItem>();
  for (const item of items) {
    byId.set(item.id, item);
    if (item.parentId) parents.add(item.parentId);
  }
  return items
    .filter((item) => item.isFolder && !parents.has(item.id))
    .map((item) => ({ id: item.id, title: item.title, ancestors: folderAncestors(item, byId) }));
}

function folderAncestors(item: ListedItem, byId: Map<string, ListedItem>): string[] {
  const titles: string[] = [];
  const seen = new Set<string>([item.id]);
  let parentId = item.parentId;
  // Stops at a parent that is not listed, and on a cycle.
  while (parentId && byId.has(parentId) && !seen.has(parentId)) {
    seen.add(parentId);
    const parent = byId.get(parentId)!;
    titles.unshift(parent.title);
    parentId = parent.parentId;
  }
  return titles;
}

export function folderLocation(folder: EmptyFolder, rootLabel: string): string {
  return folder.ancestors.length ? folder.ancestors.join(' / ') : rootLabel;
}

/** The chosen ids that are still empty folders in a fresh listing. */
export function stillEmpty(chosen: Iterable<string>, items: ListedItem[]): { keep: string[]; dropped: string[] } {
  const empty = new Set(findEmptyFolders(items).map((f) => f.id));
  const keep: string[] = [];
  const dropped: string[] = [];
  for (const id of chosen) (empty.has(id) ? keep : dropped).push(id);
  return { keep, dropped };
}
