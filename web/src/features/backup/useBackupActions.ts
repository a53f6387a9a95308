import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { restartApp } from '@/api';
import { trackEvent, AnalyticsEvents } from '@/platform/analytics';
import { failureText } from '@/components/settingsParts';
import {
  cancelPendingRestore,
  createBackupNow,
  deleteBackup,
  detectCloudDirs,
  onBackupCompleted,
  onBackupFailed,
  onRestoreStatus,
  restoreFromBackup,
  revealBackupInFolder,
  selectBackupDirectory,
  subscribe,
  type BackupConfig,
  type BackupResult,
  type CloudDir,
} from '@/api/backup';
import { useBackupStore } from './useBackupStore';

const failedResult = (message: string): BackupResult => ({ success: false, message, backupPath: null, durationMs: 0 });

/**
 * Loads the page's data and follows the app's backup and restore events while
 * the page is shown; gives the cloud folders found and the last backup's result.
 */
function useBackupFeed() {
  const [cloudDirs, setCloudDirs] = useState<CloudDir[]>([]);
  const [result, setResult] = useState<BackupResult | null>(null);
  useEffect(() => {
    const store = useBackupStore.getState();
    void store.loadConfig();
    void store.loadBackups();
    void store.loadRestoreStatus();
    let live = true;
    detectCloudDirs()
      .then((dirs) => live && setCloudDirs(dirs))
      .catch(() => {});
    const endCompleted = subscribe(() =>
      onBackupCompleted((payload) => {
        setResult(payload);
        void useBackupStore.getState().loadBackups();
        void useBackupStore.getState().refreshLastBackup();
      }),
    );
    const endRestoreStatus = subscribe(() => onRestoreStatus((status) => useBackupStore.getState().setRestoreStatus(status)));
    const endFailed = subscribe(() => onBackupFailed((payload) => setResult(failedResult(payload.error))));
    return () => {
      live = false;
      endCompleted();
      endFailed();
      endRestoreStatus();
    };
  }, []);
  return { cloudDirs, result, setResult };
}

/** What the backup page does, with the state each action shows while it runs or after it failed. */
export function useBackupActions() {
  const { t } = useTranslation(['settings', 'common']);
  const { cloudDirs, result, setResult } = useBackupFeed();
  const [saveError, setSaveError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const store = useBackupStore.getState;

  // A refused setting (a folder that can't be written, say) is shown; the held settings stay as they were.
  const change = async (changes: Partial<BackupConfig>) => {
    setSaveError(null);
    try {
      await store().updateConfig(changes);
    } catch (error) {
      setSaveError(failureText(error));
    }
  };

  const chooseDirectory = async () => {
    try {
      const path = await selectBackupDirectory();
      if (path) await change({ backupDir: path });
    } catch (error) {
      setSaveError(failureText(error));
    }
  };

  const backupNow = async () => {
    store().setBackingUp(true);
    setResult(null);
    try {
      const answer = await createBackupNow();
      setResult(answer);
      await Promise.all([store().loadBackups(), store().refreshLastBackup()]);
      if (answer.success) trackEvent(AnalyticsEvents.BACKUP_CREATED, { durationMs: answer.durationMs });
    } catch (error) {
      setResult(failedResult(failureText(error)));
    } finally {
      store().setBackingUp(false);
    }
  };

  const restore = async (path: string) => {
    store().setRestoring(true);
    try {
      const answer = await restoreFromBackup(path);
      await store().loadRestoreStatus();
      if (answer.success) {
        trackEvent(AnalyticsEvents.BACKUP_RESTORED);
        if (window.confirm(t('backup.restoreSuccess'))) await restartApp();
      } else {
        window.alert(`${t('backup.restoreFailed')}: ${answer.message}`);
      }
    } catch (error) {
      window.alert(`${t('backup.restoreFailed')}: ${failureText(error)}`);
    } finally {
      store().setRestoring(false);
    }
  };

  const cancelRestore = async () => {
    setCancelling(true);
    try {
      store().setRestoreStatus(await cancelPendingRestore());
    } catch (error) {
      window.alert(`${t('backup.restoreStatus.cancelFailed')}: ${failureText(error)}`);
    } finally {
      setCancelling(false);
    }
  };

  const remove = async (path: string) => {
    setDeleting(true);
    try {
      await deleteBackup(path);
      await store().loadBackups();
      trackEvent(AnalyticsEvents.BACKUP_DELETED);
    } catch (error) {
      window.alert(`${t('backup.deleteFailed')}: ${failureText(error)}`);
    } finally {
      setDeleting(false);
    }
  };

  const reveal = async (path: string) => {
    try {
      await revealBackupInFolder(path);
    } catch (error) {
      window.alert(`${t('backup.openFolderFailed')}: ${failureText(error)}`);
    }
  };

  return { cloudDirs, result, saveError, deleting, cancelling, change, chooseDirectory, backupNow, restore, cancelRestore, remove, reveal };
}
