import { create } from 'zustand';
import { getFolderChildren } from '@/api';
import type { OrganizeItem } from './organizeSelection';

// The items the organisation page has shown of one space: the top level and
// each folder that was opened, loaded when first shown, as the bookmark
// screen loads a folder. Any change to the bookmarks starts again from none.

const TOP = '';

interface OrganizeItemsState {
  spaceId: string | null;
  // Bumped by every reset; a reply of an earlier one is dropped.
  generation: number;
  // Folder id (TOP for the top level) -> its children in order.
  children: ReadonlyMap<string, readonly OrganizeItem[]>;
  // Every loaded item by id.
  byId: ReadonlyMap<string, OrganizeItem>;
  failed: ReadonlySet<string>;
  reset: (spaceId: string | null) => void;
  ensure: (folderId: string | null) => void;
}

const asked = new Set<string>();

export const useOrganizeItems = create<OrganizeItemsState>()((set, get) => ({
  spaceId: null,
  generation: 0,
  children: new Map(),
  byId: new Map(),
  failed: new Set(),
  reset: (spaceId) => {
    asked.clear();
    set((s) => ({ spaceId, generation: s.generation + 1, children: new Map(), byId: new Map(), failed: new Set() }));
  },
  ensure: (folderId) => {
    const { spaceId, generation, children } = get();
    const key = folderId ?? TOP;
    if (!spaceId || children.has(key) || asked.has(key)) return;
    asked.add(key);
    getFolderChildren(spaceId, folderId).then(
      (items) => {
        if (get().generation !== generation) return;
        const list = items.map(({ id, parentId, title, isFolder }) => ({ id, parentId: parentId ?? null, title, isFolder }));
        set((s) => {
          const byId = new Map(s.byId);
          for (const item of list) byId.set(item.id, item);
          return { children: new Map(s.children).set(key, list), byId };
        });
      },
      (error) => {
        console.error('Failed to load folder items:', error);
        if (get().generation !== generation) return;
        asked.delete(key);
        set((s) => ({ failed: new Set(s.failed).add(key) }));
      },
    );
  },
}));

export const childrenKey = (folderId: string | null) => folderId ?? TOP;
