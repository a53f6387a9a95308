import { create } from 'zustand';
import type { Bookmark } from '@/api/types';
import { useSpaceStore } from '@/stores/space';

export type { BookmarkView } from '@/stores/settings';
import type { BookmarkView } from '@/stores/settings';

export interface BreadcrumbEntry {
  id: string | null;
  title: string;
}

export interface AddEditDialogState {
  open: boolean;
  mode: 'add' | 'edit';
  type: 'bookmark' | 'folder';
  editingBookmark: Bookmark | null;
  parentFolderId: string | null;
}

interface BookmarkViewState {
  viewMode: BookmarkView;
  selectedTag: string | null;
  currentFolderId: string | null;
  breadcrumb: BreadcrumbEntry[];
  isEditMode: boolean;
  selectedIds: string[];
  addEditDialog: AddEditDialogState;
  folderPickerDialog: { open: boolean; bookmarkIds: string[] };
  deleteDialog: { open: boolean; bookmarks: Bookmark[] };
  renameTagDialog: { open: boolean; tagName: string };
  deleteTagDialog: { open: boolean; tagName: string; bookmarkCount: number };

  setViewMode: (view: BookmarkView) => void;
  setSelectedTag: (name: string | null) => void;
  setCurrentFolder: (id: string | null) => void;
  setBreadcrumb: (entries: BreadcrumbEntry[]) => void;
  enterEditMode: () => void;
  exitEditMode: () => void;
  toggleSelect: (id: string) => void;
  clearSelection: () => void;
  openAddDialog: (type: 'bookmark' | 'folder', parentFolderId: string | null) => void;
  openEditDialog: (bookmark: Bookmark) => void;
  closeAddEditDialog: () => void;
  setAddEditType: (type: 'bookmark' | 'folder') => void;
  openFolderPicker: (ids: string[]) => void;
  closeFolderPicker: () => void;
  openDeleteDialog: (bookmarks: Bookmark[]) => void;
  closeDeleteDialog: () => void;
  openRenameTagDialog: (name: string) => void;
  closeRenameTagDialog: () => void;
  openDeleteTagDialog: (name: string, count: number) => void;
  closeDeleteTagDialog: () => void;
}

const initialState = () => ({
  viewMode: 'folder' as BookmarkView,
  selectedTag: null,
  currentFolderId: null,
  breadcrumb: [{ id: null, title: '根目录' }],
  isEditMode: false,
  selectedIds: [] as string[],
  addEditDialog: {
    open: false,
    mode: 'add' as const,
    type: 'bookmark' as const,
    editingBookmark: null,
    parentFolderId: null,
  },
  folderPickerDialog: { open: false, bookmarkIds: [] as string[] },
  deleteDialog: { open: false, bookmarks: [] as Bookmark[] },
  renameTagDialog: { open: false, tagName: '' },
  deleteTagDialog: { open: false, tagName: '', bookmarkCount: 0 },
});

// Kept in memory only: a reload starts again at the top level of the folder view.
export const useBookmarkViewStore = create<BookmarkViewState>()((set) => ({
  ...initialState(),
  setViewMode: (viewMode) => set({ viewMode }),
  setSelectedTag: (selectedTag) => set({ selectedTag }),
  setCurrentFolder: (currentFolderId) => set({ currentFolderId }),
  setBreadcrumb: (breadcrumb) => set({ breadcrumb }),
  enterEditMode: () => set({ isEditMode: true }),
  exitEditMode: () => set({ isEditMode: false, selectedIds: [] }),
  toggleSelect: (id) =>
    set((s) => ({
      selectedIds: s.selectedIds.includes(id) ? s.selectedIds.filter((x) => x !== id) : [...s.selectedIds, id],
    })),
  clearSelection: () => set({ selectedIds: [] }),
  openAddDialog: (type, parentFolderId) => set({ addEditDialog: { open: true, mode: 'add', type, editingBookmark: null, parentFolderId } }),
  openEditDialog: (bookmark) =>
    set({
      addEditDialog: {
        open: true,
        mode: 'edit',
        type: bookmark.isFolder ? 'folder' : 'bookmark',
        editingBookmark: bookmark,
        parentFolderId: bookmark.parentId ?? null,
      },
    }),
  // Closing a dialog clears only its open flag; the rest stays until it opens again.
  closeAddEditDialog: () => set((s) => ({ addEditDialog: { ...s.addEditDialog, open: false } })),
  setAddEditType: (type) => set((s) => ({ addEditDialog: { ...s.addEditDialog, type } })),
  openFolderPicker: (bookmarkIds) => set({ folderPickerDialog: { open: true, bookmarkIds } }),
  closeFolderPicker: () => set((s) => ({ folderPickerDialog: { ...s.folderPickerDialog, open: false } })),
  openDeleteDialog: (bookmarks) => set({ deleteDialog: { open: true, bookmarks } }),
  closeDeleteDialog: () => set((s) => ({ deleteDialog: { ...s.deleteDialog, open: false } })),
  openRenameTagDialog: (tagName) => set({ renameTagDialog: { open: true, tagName } }),
  closeRenameTagDialog: () => set((s) => ({ renameTagDialog: { ...s.renameTagDialog, open: false } })),
  openDeleteTagDialog: (tagName, bookmarkCount) => set({ deleteTagDialog: { open: true, tagName, bookmarkCount } }),
  closeDeleteTagDialog: () => set((s) => ({ deleteTagDialog: { ...s.deleteTagDialog, open: false } })),
}));

// After a batch move or delete went through: the selection and edit mode end.
export function endBatchAction() {
  const s = useBookmarkViewStore.getState();
  s.clearSelection();
  s.exitEditMode();
}

export function resetBookmarkViewStore() {
  useBookmarkViewStore.setState(initialState());
}

// Another space has other folders and tags: a change of space starts again at its top level.
useSpaceStore.subscribe((state, prev) => {
  if (prev.currentSpaceId === null || state.currentSpaceId === prev.currentSpaceId) return;
  useBookmarkViewStore.setState({ viewMode: 'folder', currentFolderId: null, selectedTag: null, isEditMode: false, selectedIds: [] });
});
