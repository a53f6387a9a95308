import { create } from 'zustand';
import { failureText } from '../settings/failureText';
import { getBackupConfig, listAllBackups, setBackupConfig, type BackupConfig, type BackupInfo } from './backupApi';

interface BackupState {
  config: BackupConfig | null;
  isLoadingConfig: boolean;
  /** The last settings load failed: the page offers a reload instead of editing defaults. */
  configError: string | null;
  backups: BackupInfo[];
  isLoadingBackups: boolean;
  isBackingUp: boolean;
  isRestoring: boolean;
  loadConfig(): Promise<void>;
  updateConfig(changes: Partial<BackupConfig>): Promise<void>;
  loadBackups(): Promise<void>;
  setBackingUp(on: boolean): void;
  setRestoring(on: boolean): void;
}

export const useBackupStore = create<BackupState>((set, get) => ({
  config: null,
  isLoadingConfig: false,
  configError: null,
  backups: [],
  isLoadingBackups: false,
  isBackingUp: false,
  isRestoring: false,

  async loadConfig() {
    set({ isLoadingConfig: true });
    try {
      set({ config: await getBackupConfig(), configError: null });
    } catch (error) {
      console.error('Failed to load backup config:', error);
      set({ configError: failureText(error) });
    } finally {
      set({ isLoadingConfig: false });
    }
  },

  async updateConfig(changes) {
    const { config } = get();
    if (!config) return;
    const merged = { ...config, ...changes };
    try {
      await setBackupConfig(merged);
      set({ config: merged });
    } catch (error) {
      console.error('Failed to update backup config:', error);
      throw error;
    }
  },

  async loadBackups() {
    set({ isLoadingBackups: true });
    try {
      set({ backups: await listAllBackups() });
    } catch (error) {
      console.error('Failed to load backups:', error);
    } finally {
      set({ isLoadingBackups: false });
    }
  },

  setBackingUp: (on) => set({ isBackingUp: on }),
  setRestoring: (on) => set({ isRestoring: on }),
}));
