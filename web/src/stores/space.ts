import { create } from 'zustand';
import type { Space } from '@/api/types';
import { keepFields, restoreFields } from './persist';

export const SPACE_STORAGE_KEY = 'tessaravine-space';

export interface SpaceState {
  currentSpaceId: string | null;
  spaces: Space[];
  manageDialogOpen: boolean;
  editDialogOpen: boolean;
  editingSpace: Space | null;
  deleteDialogOpen: boolean;
  deletingSpace: Space | null;
  setCurrentSpaceId: (id: string | null) => void;
  setSpaces: (spaces: Space[]) => void;
  addSpace: (space: Space) => void;
  updateSpaceInList: (id: string, changes: Partial<Space>) => void;
  removeSpaceFromList: (id: string) => void;
  reorderSpacesInList: (spaces: Space[]) => void;
  setManageDialogOpen: (open: boolean) => void;
  openEditDialog: (space?: Space) => void;
  closeEditDialog: () => void;
  openDeleteDialog: (space: Space) => void;
  closeDeleteDialog: () => void;
}

// The current space of a list: the kept one while it is in the list, else
// the default space, else the first one, else none.
export function pickCurrentSpace(spaces: Space[], currentId: string | null): string | null {
  if (currentId !== null && spaces.some((s) => s.id === currentId)) return currentId;
  const fallback = spaces.find((s) => s.isDefault) ?? spaces[0];
  return fallback ? fallback.id : null;
}

export const useSpaceStore = create<SpaceState>()((set) => ({
  ...restoreFields(SPACE_STORAGE_KEY, { currentSpaceId: null as string | null }),
  spaces: [],
  manageDialogOpen: false,
  editDialogOpen: false,
  editingSpace: null,
  deleteDialogOpen: false,
  deletingSpace: null,
  setCurrentSpaceId: (id) => set({ currentSpaceId: id }),
  setSpaces: (spaces) => set((s) => ({ spaces, currentSpaceId: pickCurrentSpace(spaces, s.currentSpaceId) })),
  addSpace: (space) => set((s) => ({ spaces: [...s.spaces, space] })),
  updateSpaceInList: (id, changes) => set((s) => ({ spaces: s.spaces.map((space) => (space.id === id ? { ...space, ...changes } : space)) })),
  removeSpaceFromList: (id) =>
    set((s) => {
      const spaces = s.spaces.filter((space) => space.id !== id);
      const currentSpaceId = s.currentSpaceId === id ? pickCurrentSpace(spaces, null) : s.currentSpaceId;
      return { spaces, currentSpaceId };
    }),
  reorderSpacesInList: (spaces) => set({ spaces }),
  setManageDialogOpen: (open) => set({ manageDialogOpen: open }),
  openEditDialog: (space) => set({ editDialogOpen: true, editingSpace: space ?? null }),
  closeEditDialog: () => set({ editDialogOpen: false, editingSpace: null }),
  openDeleteDialog: (space) => set({ deleteDialogOpen: true, deletingSpace: space }),
  closeDeleteDialog: () => set({ deleteDialogOpen: false, deletingSpace: null }),
}));

keepFields(useSpaceStore, SPACE_STORAGE_KEY, ['currentSpaceId']);

export function useCurrentSpace(): Space | null {
  return useSpaceStore((s) => s.spaces.find((space) => space.id === s.currentSpaceId) ?? null);
}
