import { beforeEach, describe, expect, it } from 'vitest';
import { resetBookmarkViewStore, useBookmarkViewStore } from '@/stores/bookmarkView';
import type { Bookmark } from '@/api/types';
import { useSpaceStore } from '@/stores/space';

const folder = { id: 'f', parentId: 'p', isFolder: true, title: 'F' } as Bookmark;

describe('useBookmarkViewStore', () => {
  beforeEach(resetBookmarkViewStore);

  it('toggles selection one id at a time and clears it on leaving edit mode', () => {
    const s = useBookmarkViewStore.getState();
    s.enterEditMode();
    s.toggleSelect('a');
    s.toggleSelect('b');
    s.toggleSelect('a');
    expect(useBookmarkViewStore.getState().selectedIds).toEqual(['b']);
    s.exitEditMode();
    expect(useBookmarkViewStore.getState()).toMatchObject({ isEditMode: false, selectedIds: [] });
  });

  it('opens the edit dialog with the item and keeps its values after closing', () => {
    const s = useBookmarkViewStore.getState();
    s.openEditDialog(folder);
    s.closeAddEditDialog();
    expect(useBookmarkViewStore.getState().addEditDialog).toEqual({
      open: false,
      mode: 'edit',
      type: 'folder',
      editingBookmark: folder,
      parentFolderId: 'p',
    });
  });

  it('returns to the top level of the folder view when the space changes, not when the first space is set', () => {
    useSpaceStore.setState({ currentSpaceId: null });
    const s = useBookmarkViewStore.getState();
    s.setViewMode('tag');
    s.setSelectedTag('news');
    useSpaceStore.getState().setCurrentSpaceId('a');
    expect(useBookmarkViewStore.getState()).toMatchObject({ viewMode: 'tag', selectedTag: 'news' });
    s.setCurrentFolder('f');
    s.enterEditMode();
    s.toggleSelect('x');
    useSpaceStore.getState().setCurrentSpaceId('b');
    expect(useBookmarkViewStore.getState()).toMatchObject({
      viewMode: 'folder',
      currentFolderId: null,
      selectedTag: null,
      isEditMode: false,
      selectedIds: [],
    });
  });
});
