import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  deleteTag,
  getBookmark,
  getBookmarksByTag,
  getFavorites,
  getFolderChildren,
  getRecentlyAdded,
  moveBookmark,
  renameTag,
  toggleFavorite,
  updateTag,
  type Bookmark,
} from '@/api';
import { useOnChange } from '@/components/useOnChange';
import { useSettingsStore } from '@/stores/settings';
import { subtreeIds, useSidebarStore } from '@/stores/sidebar';
import { useSpaceStore } from '@/stores/space';
import { AddEditBookmarkDialog } from './AddEditBookmarkDialog';
import { BookmarkList } from './BookmarkList';
import { BookmarkToolbar } from './BookmarkToolbar';
import { BreadcrumbBar } from './BreadcrumbBar';
import { DeleteConfirmDialog } from './DeleteConfirmDialog';
import { errorMessage } from '@/components/dialogParts';
import { FolderSidebar } from './FolderSidebar';
import { MoveToDialog } from './MoveToDialog';
import { noticeMoveIntoOwnSubtree } from '@/platform/openLink';
import { DeleteTagDialog, RenameTagDialog } from './TagDialogs';
import { useLoadSequence } from './useLoadSequence';
import { useSidebarSync } from './useSidebarSync';
import { useBookmarkViewStore, type BreadcrumbEntry } from '@/stores/bookmarkView';

const MAX_BREADCRUMB_DEPTH = 256;

export function BookmarkBrowserPage() {
  const { t, i18n } = useTranslation('bookmarks');
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const refresh = useSettingsStore((s) => s.bookmarkRefreshTrigger);
  const triggerRefresh = useSettingsStore((s) => s.triggerBookmarkRefresh);
  const displayModes = useSettingsStore((s) => s.displayModePreferences);
  const view = useBookmarkViewStore();
  const { viewMode, selectedTag, currentFolderId } = view;

  const [items, setItems] = useState<Bookmark[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // Bumped as each load of the list ends; the sidebar's lists follow it, after
  // the list, so they never hold up the list the user asked for.
  const [itemLoads, setItemLoads] = useState(0);
  const folders = useSidebarStore((s) => (s.spaceId === spaceId ? s.folders : null));
  const folderById = useSidebarStore((s) => s.folderById);
  const favoriteCount = useSidebarStore((s) => (s.spaceId === spaceId ? s.favoriteCount : 0));
  const tags = useSidebarStore((s) => (s.spaceId === spaceId ? s.tags : null));
  const loadFolders = useSidebarStore((s) => s.loadFolders);

  // Every item a list has shown, by id: a selection made in one folder is
  // still known after moving on to another.
  const seenItems = useRef(new Map<string, Bookmark>());
  const nextItems = useLoadSequence();
  const nextCrumb = useLoadSequence();

  // A new view shows the spinner; a reload of the view already shown keeps
  // the list (and its scroll place) until the reply. Either clears an error.
  useOnChange(JSON.stringify([spaceId, viewMode, selectedTag, currentFolderId]), () => {
    setLoading(true);
    setError(null);
  });
  useOnChange(refresh, () => setError(null));

  const fetchItems = useCallback(() => {
    if (!spaceId) return;
    const current = nextItems();
    const request =
      viewMode === 'favorites'
        ? getFavorites(spaceId)
        : viewMode === 'recently-added'
          ? getRecentlyAdded(spaceId)
          : viewMode === 'tag' && selectedTag
            ? getBookmarksByTag(spaceId, selectedTag)
            : getFolderChildren(spaceId, currentFolderId);
    const settle = (result: Bookmark[], failure: string | null) => {
      if (!current()) return;
      for (const b of result) seenItems.current.set(b.id, b);
      setItems(result);
      setError(failure);
      setLoading(false);
      setItemLoads((n) => n + 1);
    };
    request.then(
      (result) => settle(result, null),
      (err) => settle([], errorMessage(err, t('error.loadFailed'))),
    );
  }, [spaceId, viewMode, selectedTag, currentFolderId, nextItems, t]);

  useEffect(() => {
    fetchItems();
  }, [fetchItems, refresh]);

  const loadItems = () => {
    setError(null);
    fetchItems();
  };

  useSidebarSync(spaceId, itemLoads);

  // The breadcrumb follows the view; a failed fetch ends the walk up the folders.
  useEffect(() => {
    const current = nextCrumb();
    const setBreadcrumb = useBookmarkViewStore.getState().setBreadcrumb;
    if (viewMode === 'favorites') return setBreadcrumb([{ id: null, title: t('breadcrumb.favorites') }]);
    if (viewMode === 'recently-added') return setBreadcrumb([{ id: null, title: t('breadcrumb.recentlyAdded') }]);
    if (viewMode === 'tag' && selectedTag) return setBreadcrumb([{ id: null, title: t('breadcrumb.tag', { tag: selectedTag }) }]);
    const root: BreadcrumbEntry = { id: null, title: t('breadcrumb.allBookmarks') };
    if (!currentFolderId) return setBreadcrumb([root]);
    void (async () => {
      const chain: BreadcrumbEntry[] = [];
      const seen = new Set<string>();
      let id: string | null = currentFolderId;
      while (id && !seen.has(id) && chain.length < MAX_BREADCRUMB_DEPTH) {
        seen.add(id);
        try {
          const folder: Bookmark = await getBookmark(id);
          chain.unshift({ id: folder.id, title: folder.title });
          id = folder.parentId ?? null;
        } catch {
          break;
        }
      }
      if (current()) setBreadcrumb([root, ...chain]);
    })();
  }, [viewMode, selectedTag, currentFolderId, nextCrumb, t, i18n.language]);

  // The toolbar's delete opens the dialog empty; fill it with the selected items,
  // wherever they were selected.
  useEffect(() => {
    const dlg = view.deleteDialog;
    if (!dlg.open || dlg.bookmarks.length > 0 || view.selectedIds.length === 0) return;
    const here = new Map(items.map((b) => [b.id, b]));
    const chosen = view.selectedIds.flatMap((id) => {
      const b = here.get(id) ?? seenItems.current.get(id);
      return b ? [b] : [];
    });
    if (chosen.length > 0) useBookmarkViewStore.getState().openDeleteDialog(chosen);
  }, [view.deleteDialog, view.selectedIds, items]);

  const openFolder = (id: string | null) => {
    const s = useBookmarkViewStore.getState();
    s.setViewMode('folder');
    s.setCurrentFolder(id);
  };

  const moveIntoFolder = async (ids: string[], folderId: string | null) => {
    if (!spaceId) return;
    // A folder never goes into itself or below itself: refused before any request.
    if (folderId && ids.some((id) => subtreeIds(folderById, id).has(folderId) || id === folderId)) {
      noticeMoveIntoOwnSubtree();
      return;
    }
    try {
      for (const id of ids) await moveBookmark(id, { newParentId: folderId ?? '', spaceId });
    } catch (err) {
      console.error('移动失败:', err);
    }
    // Also after a failure part-way, so the moves that went through show.
    triggerRefresh();
  };

  const reorder = async (id: string, position: number) => {
    if (!spaceId) return;
    try {
      await moveBookmark(id, { newSortOrder: position, spaceId });
      triggerRefresh();
    } catch (err) {
      console.error('排序失败:', err);
    }
  };

  const toggleFav = async (id: string) => {
    try {
      await toggleFavorite(id);
      // The favourites count comes with the folder list.
      if (spaceId) void loadFolders(spaceId);
      loadItems();
    } catch (err) {
      console.error('切换收藏状态失败:', err);
    }
  };

  const showTag = (name: string) => {
    const s = useBookmarkViewStore.getState();
    s.setViewMode('tag');
    s.setSelectedTag(name);
  };

  const changeTagColor = async (tagId: string, color: string | null) => {
    if (!spaceId) return;
    try {
      await updateTag(spaceId, tagId, { color: color ?? '' });
      triggerRefresh();
    } catch (err) {
      console.error('更改标签颜色失败:', err);
    }
  };

  const noSpace = () => new Error(t('common:error.operationFailed'));

  const renameTagAction = async (oldName: string, newName: string) => {
    if (!spaceId) throw noSpace();
    await renameTag(spaceId, oldName, newName);
    const s = useBookmarkViewStore.getState();
    if (s.selectedTag === oldName) s.setSelectedTag(newName);
    triggerRefresh();
  };

  const deleteTagAction = async (name: string) => {
    if (!spaceId) throw noSpace();
    await deleteTag(spaceId, name);
    const s = useBookmarkViewStore.getState();
    if (s.selectedTag === name) {
      s.setViewMode('folder');
      s.setSelectedTag(null);
    }
    triggerRefresh();
  };

  const mode = displayModes?.[viewMode] ?? 'list';

  return (
    <div className="flex h-full min-h-0">
      <aside className="w-52 shrink-0 border-r border-slate-200 lg:w-64 dark:border-slate-700">
        <FolderSidebar
          folders={folders ?? []}
          favoriteCount={favoriteCount}
          tags={tags ?? []}
          onOpenFolder={openFolder}
          onFavorites={() => useBookmarkViewStore.getState().setViewMode('favorites')}
          onRecentlyAdded={() => useBookmarkViewStore.getState().setViewMode('recently-added')}
          onTag={showTag}
          onRenameTag={(name) => useBookmarkViewStore.getState().openRenameTagDialog(name)}
          onDeleteTag={(name, count) => useBookmarkViewStore.getState().openDeleteTagDialog(name, count)}
          onChangeTagColor={changeTagColor}
          onDrop={moveIntoFolder}
        />
      </aside>
      <section className="flex min-w-0 flex-1 flex-col">
        <BreadcrumbBar entries={view.breadcrumb} onOpen={openFolder} />
        <BookmarkToolbar currentFolderId={currentFolderId} bookmarkCount={items.length} viewMode={viewMode} />
        {loading ? (
          <div className="flex flex-1 items-center justify-center gap-2 text-slate-500">
            <Loader2 className="h-5 w-5 animate-spin" />
            {t('common:status.loading')}
          </div>
        ) : error ? (
          <div className="flex flex-1 flex-col items-center justify-center gap-4">
            <p className="text-lg text-red-600 dark:text-red-400">{error}</p>
            <button type="button" className="rounded-md bg-blue-600 px-4 py-2 text-sm text-white hover:bg-blue-700" onClick={loadItems}>
              {t('common:actions.retry')}
            </button>
          </div>
        ) : (
          <BookmarkList
            items={items}
            displayMode={mode}
            showLimitHint={viewMode === 'recently-added'}
            view={viewMode}
            allowReorder={viewMode === 'folder'}
            onReorder={reorder}
            onMoveToFolder={moveIntoFolder}
            onEnterFolder={openFolder}
            onToggleFavorite={toggleFav}
            onTagClick={showTag}
          />
        )}
      </section>
      <AddEditBookmarkDialog />
      <DeleteConfirmDialog />
      <MoveToDialog />
      <RenameTagDialog
        open={view.renameTagDialog.open}
        tagName={view.renameTagDialog.tagName}
        onClose={view.closeRenameTagDialog}
        onConfirm={renameTagAction}
      />
      <DeleteTagDialog
        open={view.deleteTagDialog.open}
        tagName={view.deleteTagDialog.tagName}
        bookmarkCount={view.deleteTagDialog.bookmarkCount}
        onClose={view.closeDeleteTagDialog}
        onConfirm={deleteTagAction}
      />
    </div>
  );
}

export default BookmarkBrowserPage;
