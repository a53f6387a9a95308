import { useEffect, useRef } from 'react';
import { useSidebarStore, type FolderNode } from '@/stores/sidebar';
import { useBookmarkViewStore } from '@/stores/bookmarkView';

// Keeps the sidebar's folders, tags and favourites count in step with the
// store: they load again each time the page has loaded its list (a change of
// view, space or refresh, a retry, a failed load), after the list, so a
// change made elsewhere (another tab, the browser extension) shows at the
// next step the user takes. A space's folders are asked for once beside its
// first list, so that list's end brings only the tags. When the new lists no
// longer hold the folder or tag the page shows, the page goes back to a view
// that exists: the nearest open ancestor of the folder, or the folder view.
export function useSidebarSync(spaceId: string | null, loadKey: unknown) {
  const reload = useSidebarStore((s) => s.reload);
  const loadTags = useSidebarStore((s) => s.loadTags);
  // The space whose folders were asked for beside its first list.
  const foldersAskedFor = useRef<string | null>(null);
  // The list load the sidebar last followed.
  const followedKey = useRef(loadKey);

  // A space whose folders are not there yet asks for them beside its first
  // list: the folder list is small and quick at any size.
  useEffect(() => {
    if (!spaceId) return;
    const s = useSidebarStore.getState();
    if (s.spaceId !== spaceId || s.folders === null) {
      foldersAskedFor.current = spaceId;
      void s.loadFolders(spaceId);
    }
  }, [spaceId]);

  useEffect(() => {
    if (!spaceId || followedKey.current === loadKey) return;
    let live = true;
    let followed = false;
    const frame = requestAnimationFrame(() =>
      setTimeout(() => {
        if (!live) return;
        followed = true;
        followedKey.current = loadKey;
        const tagsOnly = foldersAskedFor.current === spaceId;
        foldersAskedFor.current = null;
        void (tagsOnly ? loadTags(spaceId) : reload(spaceId));
      }, 0),
    );
    return () => {
      live = false;
      cancelAnimationFrame(frame);
      // A later list overtook the first one before the sidebar followed it:
      // the folders asked for beside the first list may predate that list,
      // so the next follow reloads them too.
      if (!followed) foldersAskedFor.current = null;
    };
  }, [spaceId, loadKey, reload, loadTags]);

  const listsSpace = useSidebarStore((s) => s.spaceId);
  const folders = useSidebarStore((s) => s.folders);
  const folderById = useSidebarStore((s) => s.folderById);
  const tags = useSidebarStore((s) => s.tags);

  // The folders as last seen, to find where a folder that has gone used to sit.
  const seen = useRef<ReadonlyMap<string, FolderNode>>(new Map());
  useEffect(() => {
    if (!spaceId || listsSpace !== spaceId || folders === null) return;
    const before = seen.current;
    seen.current = folderById;
    const view = useBookmarkViewStore.getState();
    const open = view.currentFolderId;
    if (view.viewMode !== 'folder' || open === null || folderById.has(open)) return;
    // Up the folder's parents as they were, else up the breadcrumb, to the
    // first one that still exists.
    const chain: string[] = [];
    for (let id = before.get(open)?.parentId ?? null; id !== null && chain.length < 256; id = before.get(id)?.parentId ?? null) chain.push(id);
    if (chain.length === 0)
      chain.push(
        ...view.breadcrumb
          .map((e) => e.id)
          .filter((id): id is string => id !== null && id !== open)
          .reverse(),
      );
    view.setCurrentFolder(chain.find((id) => folderById.has(id)) ?? null);
  }, [spaceId, listsSpace, folders, folderById]);

  useEffect(() => {
    if (!spaceId || listsSpace !== spaceId || tags === null) return;
    const view = useBookmarkViewStore.getState();
    if (view.viewMode !== 'tag' || !view.selectedTag) return;
    const name = view.selectedTag;
    if (tags.some((t) => t.name === name)) return;
    view.setViewMode('folder');
    view.setSelectedTag(null);
  }, [spaceId, listsSpace, tags]);
}
