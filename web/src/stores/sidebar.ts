import { create } from 'zustand';
import { getAllTags, getFolders } from '@/api';
import type { FolderSummary, TagWithCount } from '@/api/types';

// What the bookmark page's sidebar, the folder picker and the move dialog show
// of the current space: its folders (no bookmarks) with the number of
// favourites, which come in one quick reply, and its tags. One copy for all of them; every load replaces it, so whoever
// reloads (a refresh, a dialog opening, a failed view) updates them all.

export interface FolderNode {
  id: string;
  parentId: string | null;
  title: string;
  bookmarkCount: number;
  children: FolderNode[];
}

const MAX_DEPTH = 256;

// The nested folders of a depth-first list. An entry whose parent is not
// above it in the list (not expected from the server) is left out, with its
// sub-folders.
export function buildFolderTree(list: FolderSummary[]): { roots: FolderNode[]; byId: Map<string, FolderNode> } {
  const roots: FolderNode[] = [];
  const byId = new Map<string, FolderNode>();
  for (const f of list) {
    const node: FolderNode = { id: f.id, parentId: f.parentId, title: f.title, bookmarkCount: f.bookmarkCount, children: [] };
    if (f.parentId === null) roots.push(node);
    else {
      const parent = byId.get(f.parentId);
      if (!parent) continue;
      parent.children.push(node);
    }
    byId.set(f.id, node);
  }
  return { roots, byId };
}

// The folder and every folder below it.
export function subtreeIds(byId: ReadonlyMap<string, FolderNode>, rootId: string): Set<string> {
  const ids = new Set<string>();
  const root = byId.get(rootId);
  if (!root) return ids;
  const stack: Array<[FolderNode, number]> = [[root, 0]];
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!;
    if (ids.has(node.id) || depth > MAX_DEPTH) continue;
    ids.add(node.id);
    for (const c of node.children) stack.push([c, depth + 1]);
  }
  return ids;
}

export interface SidebarState {
  // The space the lists belong to; null until the first load starts.
  spaceId: string | null;
  // null while the space's folders have not arrived yet.
  folders: FolderNode[] | null;
  folderById: Map<string, FolderNode>;
  tags: TagWithCount[] | null;
  favoriteCount: number;
  // The folders and the favourites count.
  loadFolders: (spaceId: string) => Promise<void>;
  loadTags: (spaceId: string) => Promise<void>;
  // The folders, then the tags.
  reload: (spaceId: string) => Promise<void>;
}

const initial = {
  spaceId: null as string | null,
  folders: null as FolderNode[] | null,
  folderById: new Map<string, FolderNode>(),
  tags: null as TagWithCount[] | null,
  favoriteCount: 0,
};

// Each list numbers its loads; a reply applies only while its number is the
// newest, so a slow reply (or one for an earlier space) never overwrites a newer one.
const seq = { folders: 0, tags: 0 };

// A load asked for while one for the same space is under way joins it: the
// sidebar, the folder picker and the move dialog opening at once ask once.
type InFlight = { spaceId: string; done: Promise<void> } | null;
const inFlight: { folders: InFlight; tags: InFlight } = { folders: null, tags: null };

function shared(list: 'folders' | 'tags', spaceId: string, load: () => Promise<void>): Promise<void> {
  const running = inFlight[list];
  if (running && running.spaceId === spaceId) return running.done;
  const done = load().finally(() => {
    if (inFlight[list]?.done === done) inFlight[list] = null;
  });
  inFlight[list] = { spaceId, done };
  return done;
}

export const useSidebarStore = create<SidebarState>()((set, get) => {
  // A load for another space than the one shown starts from empty lists, so
  // the old space's folders and tags never show beside the new space's items.
  const enter = (spaceId: string) => {
    if (get().spaceId !== spaceId) set({ ...initial, spaceId });
  };
  return {
    ...initial,
    loadFolders: (spaceId) => {
      enter(spaceId);
      return shared('folders', spaceId, async () => {
        const mine = ++seq.folders;
        try {
          const list = await getFolders(spaceId);
          if (mine !== seq.folders || get().spaceId !== spaceId) return;
          const { roots, byId } = buildFolderTree(list.folders);
          set({ folders: roots, folderById: byId, favoriteCount: list.favorites });
        } catch (err) {
          console.error('加载文件夹树失败:', err);
          if (mine === seq.folders && get().spaceId === spaceId && get().folders === null) set({ folders: [] });
        }
      });
    },
    loadTags: (spaceId) => {
      enter(spaceId);
      return shared('tags', spaceId, async () => {
        const mine = ++seq.tags;
        try {
          const tags = await getAllTags(spaceId);
          if (mine === seq.tags && get().spaceId === spaceId) set({ tags });
        } catch (err) {
          console.error('加载标签列表失败:', err);
        }
      });
    },
    reload: async (spaceId) => {
      const s = get();
      // The folders first: they are quick at any size.
      await s.loadFolders(spaceId);
      await s.loadTags(spaceId);
    },
  };
});

// For tests: forget every list.
export function resetSidebarStore(): void {
  seq.folders++;
  seq.tags++;
  inFlight.folders = null;
  inFlight.tags = null;
  useSidebarStore.setState({ ...initial, folderById: new Map() });
}
