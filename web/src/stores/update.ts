import { create } from 'zustand';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'installing' | 'error';

export interface UpdateInfo {
  version: string;
  notes: string;
  currentVersion: string;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
  percent: number;
}

// The updater's record of an offered release.
export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

interface UpdateFields {
  updateInfo: UpdateInfo | null;
  showUpdateModal: boolean;
  status: UpdateStatus;
  progress: UpdateProgress;
  errorMessage: string | null;
  updateHandle: UpdateRecord | null;
}

export interface UpdateState extends UpdateFields {
  setUpdateInfo: (info: UpdateInfo | null) => void;
  setShowUpdateModal: (show: boolean) => void;
  setStatus: (status: UpdateStatus) => void;
  setProgress: (progress: UpdateProgress) => void;
  setErrorMessage: (message: string | null) => void;
  setUpdateHandle: (handle: UpdateRecord | null) => void;
  reset: () => void;
}

const initial: UpdateFields = {
  updateInfo: null,
  showUpdateModal: false,
  status: 'idle',
  progress: { downloaded: 0, total: null, percent: 0 },
  errorMessage: null,
  updateHandle: null,
};

// In memory only: one store shared by the start-up check and the About page.
export const useUpdateStore = create<UpdateState>()((set) => ({
  ...initial,
  setUpdateInfo: (updateInfo) => set({ updateInfo }),
  setShowUpdateModal: (showUpdateModal) => set({ showUpdateModal }),
  setStatus: (status) => set({ status }),
  setProgress: (progress) => set({ progress }),
  setErrorMessage: (errorMessage) => set({ errorMessage }),
  setUpdateHandle: (updateHandle) => set({ updateHandle }),
  reset: () => set(initial),
}));
