import { create } from 'zustand';
import { trackedLoad } from '@/stores/trackedLoad';
import { getBackupConfig, getRestoreStatus, listAllBackups, setBackupConfig, type BackupConfig, type BackupInfo, type RestoreStatus } from '@/api/backup';

interface BackupState {
  config: BackupConfig | null;
  isLoadingConfig: boolean;
  /** The last settings load failed: the page offers a reload instead of editing defaults. */
  configError: string | null;
  backups: BackupInfo[];
  isLoadingBackups: boolean;
  isBackingUp: boolean;
  isRestoring: boolean;
  restoreStatus: RestoreStatus | null;
  loadConfig(): Promise<void>;
  updateConfig(changes: Partial<BackupConfig>): Promise<void>;
  /** Takes the stamp of the last backup from the app, leaving the other settings as held. */
  refreshLastBackup(): Promise<void>;
  loadBackups(): Promise<void>;
  loadRestoreStatus(): Promise<void>;
  setRestoreStatus(status: RestoreStatus): void;
  setBackingUp(on: boolean): void;
  setRestoring(on: boolean): void;
}

// Saves run one after another, each merged over the settings as the previous
// one left them: two choices made at once are both kept.
let saving: Promise<unknown> = Promise.resolve();

export const useBackupStore = create<BackupState>((set, get) => ({
  config: null,
  isLoadingConfig: false,
  configError: null,
  backups: [],
  isLoadingBackups: false,
  isBackingUp: false,
  isRestoring: false,
  restoreStatus: null,

  loadConfig() {
    return trackedLoad(set, { busy: 'isLoadingConfig', error: 'configError', what: 'load backup config' }, async () => ({ config: await getBackupConfig() }));
  },

  updateConfig(changes) {
    const run = saving.then(async () => {
      const { config } = get();
      if (!config) return;
      try {
        await setBackupConfig({ ...config, ...changes });
        // Merged over what is held now: a stamp that arrived meanwhile stays.
        const latest = get().config ?? config;
        set({ config: { ...latest, ...changes } });
      } catch (error) {
        console.error('Failed to update backup config:', error);
        throw error;
      }
    });
    saving = run.catch(() => {});
    return run;
  },

  async refreshLastBackup() {
    try {
      const { lastBackupAt } = await getBackupConfig();
      const { config } = get();
      if (config) set({ config: { ...config, lastBackupAt } });
    } catch (error) {
      console.error('Failed to load backup config:', error);
    }
  },

  loadBackups() {
    return trackedLoad(set, { busy: 'isLoadingBackups', what: 'load backups' }, async () => ({ backups: await listAllBackups() }));
  },

  async loadRestoreStatus() {
    try {
      set({ restoreStatus: await getRestoreStatus() });
    } catch (error) {
      console.error('Failed to load restore status:', error);
    }
  },

  setRestoreStatus: (status) => set({ restoreStatus: status }),
  setBackingUp: (on) => set({ isBackingUp: on }),
  setRestoring: (on) => set({ isRestoring: on }),
}));
