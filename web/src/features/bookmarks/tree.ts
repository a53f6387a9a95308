import type { KeyboardEvent } from 'react';
import type { FolderNode } from '@/stores/sidebar';

export type { FolderNode };

const MAX_DEPTH = 256;

// The folders without the excluded ids and everything below them.
export function withoutFolders(nodes: FolderNode[], exclude: ReadonlySet<string>, depth = 0): FolderNode[] {
  if (exclude.size === 0) return nodes;
  if (depth > MAX_DEPTH) return [];
  const out: FolderNode[] = [];
  for (const n of nodes) {
    if (exclude.has(n.id)) continue;
    out.push(n.children.length === 0 ? n : { ...n, children: withoutFolders(n.children, exclude, depth + 1) });
  }
  return out;
}

// The keys of a folder row in a tree or a picker: Right opens the row's
// sub-folders, Left closes them or, on a closed row, goes up to the parent's
// row (rows carry data-folder-row with their id). Enter is left to the row.
export function folderRowKeys(
  e: KeyboardEvent<HTMLElement>,
  row: { id: string; parentId: string | null; hasChildren: boolean; open: boolean; setOpen: (open: boolean) => void },
): void {
  if (e.key === 'ArrowRight') {
    e.preventDefault();
    e.stopPropagation();
    if (row.hasChildren && !row.open) row.setOpen(true);
  } else if (e.key === 'ArrowLeft') {
    e.preventDefault();
    e.stopPropagation();
    if (row.hasChildren && row.open) row.setOpen(false);
    else if (row.parentId) {
      const scope = e.currentTarget.closest('[data-folder-rows]') ?? document;
      scope.querySelector<HTMLElement>(`[data-folder-row="${CSS.escape(row.parentId)}"]`)?.focus();
    }
  }
}
