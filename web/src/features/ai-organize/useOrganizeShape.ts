import { useEffect, useMemo } from 'react';
import { useSettingsStore } from '@/stores/settings';
import { useSidebarStore } from '@/stores/sidebar';
import { bookmarksBeneathAll, type OrganizeItem, type OrganizeShape } from './organizeSelection';
import { childrenKey, useOrganizeItems } from './useOrganizeItems';

export interface OrganizeView extends OrganizeShape {
  hasChildren(folderId: string): boolean;
  /** A loaded item, or a folder of the folder list. */
  itemOf(id: string): OrganizeItem | undefined;
}

/**
 * What the page knows of a space: its folders with their counts (the
 * sidebar's folder list) and the items of the folders shown. Both load when
 * the page opens, when the space changes and whenever the bookmarks change
 * (an apply among them), so the page never works on folders that are gone.
 */
export function useOrganizeView(spaceId: string | null): { view: OrganizeView; ready: boolean } {
  const refresh = useSettingsStore((s) => s.bookmarkRefreshTrigger);
  useEffect(() => {
    useOrganizeItems.getState().reset(spaceId);
    if (!spaceId) return;
    useOrganizeItems.getState().ensure(null);
    void useSidebarStore.getState().loadFolders(spaceId);
  }, [spaceId, refresh]);

  const folders = useSidebarStore((s) => (s.spaceId === spaceId ? s.folderById : null));
  const children = useOrganizeItems((s) => (s.spaceId === spaceId ? s.children : null));
  const byId = useOrganizeItems((s) => s.byId);
  const totals = useMemo(() => bookmarksBeneathAll(folders?.values() ?? []), [folders]);

  const view = useMemo<OrganizeView>(() => {
    const folderOf = (id: string) => folders?.get(id);
    return {
      parentOf: (id) => {
        const folder = folderOf(id);
        if (folder) return folder.parentId;
        return byId.get(id)?.parentId;
      },
      isFolder: (id) => folderOf(id) !== undefined || byId.get(id)?.isFolder === true,
      bookmarksBeneath: (id) => totals.get(id) ?? 0,
      childrenOf: (id) => children?.get(childrenKey(id)),
      hasChildren: (id) => {
        const folder = folderOf(id);
        return !folder || folder.bookmarkCount > 0 || folder.children.length > 0;
      },
      itemOf: (id) => {
        const item = byId.get(id);
        if (item) return item;
        const folder = folderOf(id);
        return folder && { id, parentId: folder.parentId, title: folder.title, isFolder: true };
      },
    };
  }, [folders, byId, totals, children]);

  return { view, ready: folders !== null && children?.has(childrenKey(null)) === true };
}
