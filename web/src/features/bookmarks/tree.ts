import type { BookmarkTreeNode } from '@/api/types'

const MAX_DEPTH = 256

export interface FolderNode {
  id: string
  title: string
  children: FolderNode[]
}

// Only folders, without the excluded ids and everything below them.
export function folderTree(nodes: BookmarkTreeNode[] | undefined, exclude: ReadonlySet<string> = new Set(), depth = 0): FolderNode[] {
  if (!nodes || depth > MAX_DEPTH) return []
  const out: FolderNode[] = []
  for (const n of nodes) {
    if (!n.isFolder || exclude.has(n.id)) continue
    out.push({ id: n.id, title: n.title, children: folderTree(n.children, exclude, depth + 1) })
  }
  return out
}

export function findFolderTitle(nodes: FolderNode[], id: string | null, depth = 0): string | null {
  if (id === null || depth > MAX_DEPTH) return null
  for (const n of nodes) {
    if (n.id === id) return n.title
    const t = findFolderTitle(n.children, id, depth + 1)
    if (t !== null) return t
  }
  return null
}

// A node and every id below it: a folder is never offered as a target inside itself.
export function subtreeIds(nodes: BookmarkTreeNode[] | undefined, rootId: string): Set<string> {
  const ids = new Set<string>()
  const walk = (list: BookmarkTreeNode[] | undefined, inside: boolean, depth: number) => {
    if (!list || depth > MAX_DEPTH) return
    for (const n of list) {
      const hit = inside || n.id === rootId
      if (hit) ids.add(n.id)
      walk(n.children, hit, depth + 1)
    }
  }
  walk(nodes, false, 0)
  return ids
}
