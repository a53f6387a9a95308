import { invoke, listen, type Unlisten } from '@/platform/bridge';
import { fileNameOf } from '@/platform/paths';
import { failureText } from '@/api/failureText';

export interface BackupConfig {
  enabled: boolean;
  backupDir: string | null;
  intervalHours: number;
  maxBackups: number;
  lastBackupAt: string | null;
}
export interface BackupInfo {
  filename: string;
  path: string;
  size: number;
  createdAt: string;
  bookmarkCount: number | null;
  isValid: boolean;
}
export interface BackupResult {
  success: boolean;
  message: string;
  backupPath: string | null;
  durationMs: number;
}
export interface CloudDir {
  name: string;
  path: string;
  provider: string;
}
export interface RestoreResult {
  success: boolean;
  message: string;
  restoredCount: number;
}

/** What the desktop app says of a restore: asked for, put off, done, dropped or failed (message says why). */
export interface RestoreStatus {
  state: 'none' | 'pending' | 'deferred' | 'restored' | 'dropped' | 'failed';
  backupPath: string | null;
  requestedAt: string | null;
  message: string | null;
}

/** The file name of a backup's path, as shown to the user. */
export const backupFileName = (path: string | null) => (path ? fileNameOf(path) : '');

/** A restore's state that tells what a start did with it (rather than that one is still to come). */
export const isRestoreOutcome = (status: RestoreStatus) => status.state !== 'none' && status.state !== 'pending';

export const getBackupConfig = () => invoke<BackupConfig>('get_backup_config');
export const setBackupConfig = (config: BackupConfig) => invoke<null>('set_backup_config', { config });
export const createBackupNow = () => invoke<BackupResult>('create_backup_now');
export const listAllBackups = () => invoke<BackupInfo[]>('list_all_backups');
export const selectBackupDirectory = () => invoke<string | null>('select_backup_directory');
export const detectCloudDirs = () => invoke<CloudDir[]>('detect_cloud_dirs');
export const selectBackupFile = () => invoke<string | null>('select_backup_file');
export const deleteBackup = (backupPath: string) => invoke<null>('delete_backup', { backupPath });
export const revealBackupInFolder = (backupPath: string) => invoke<null>('reveal_backup_in_folder', { backupPath });

export const getRestoreStatus = () => invoke<RestoreStatus>('get_restore_status');
export const cancelPendingRestore = () => invoke<RestoreStatus>('cancel_pending_restore');

export function onRestoreStatus(callback: (status: RestoreStatus) => void): Promise<Unlisten> {
  return listen<RestoreStatus>('restore-status', (e) => callback(e.payload));
}

export async function restoreFromBackup(backupPath: string): Promise<RestoreResult> {
  try {
    return await invoke<RestoreResult>('restore_from_backup', { backupPath });
  } catch (error) {
    throw new Error(failureText(error));
  }
}

export function onBackupCompleted(callback: (result: BackupResult) => void): Promise<Unlisten> {
  return listen<BackupResult>('backup-completed', (e) => callback(e.payload));
}

export function onBackupFailed(callback: (payload: { error: string }) => void): Promise<Unlisten> {
  return listen<{ error: string }>('backup-failed', (e) => callback(e.payload));
}

/** Subscribes while a page is shown; the returned function ends it even if the subscription is still pending. */
export function subscribe(start: () => Promise<Unlisten>): () => void {
  let unlisten: Unlisten | null = null;
  let ended = false;
  start().then(
    (u) => (ended ? u() : (unlisten = u)),
    () => {},
  );
  return () => {
    ended = true;
    unlisten?.();
  };
}
