import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AlertTriangle, Archive, Check, CheckCircle2, Clock, Cloud, FolderOpen, HardDrive, History, RotateCcw, Trash2, X } from 'lucide-react';
import { isDesktop } from '@/platform/bridge';
import { restartApp } from '@/api';
import { trackEvent, AnalyticsEvents } from '@/platform/analytics';
import { mergeClassNames } from '@/platform/classNames';
import { DesktopOnly } from '@/components/DesktopOnlyNotice';
import { AlertDialog, Button } from '@/components';
import { ChoiceButtons, ErrorLine, LoadFailed, LoadingCard, SettingsCard, Spinner, Switch, failureText } from '@/components/settingsParts';
import { useBackupStore } from './useBackupStore';
import {
  cancelPendingRestore,
  createBackupNow,
  deleteBackup,
  detectCloudDirs,
  onBackupCompleted,
  onBackupFailed,
  backupFileName,
  onRestoreStatus,
  restoreFromBackup,
  revealBackupInFolder,
  selectBackupDirectory,
  subscribe,
  type BackupConfig,
  type BackupResult,
  type CloudDir,
  type RestoreStatus,
} from '@/api/backup';
import { cloudBackupDir, durationSuffix, formatLocalTime, formatSize, intervalChoices, retentionChoices } from './backupFormat';

export default function BackupPage() {
  return (
    <DesktopOnly desktop={isDesktop()} featureKey="nav.backup">
      <BackupContent />
    </DesktopOnly>
  );
}

function ResultBox({ result }: { result: BackupResult }) {
  return (
    <div
      role="status"
      className={mergeClassNames(
        'mt-3 flex gap-2 rounded-lg p-3 text-sm',
        result.success ? 'bg-green-50 text-green-800 dark:bg-green-950/40 dark:text-green-300' : 'bg-red-50 text-red-700 dark:bg-red-950/40 dark:text-red-300',
      )}
    >
      {result.success ? <Check className="h-4 w-4 shrink-0" aria-hidden /> : <X className="h-4 w-4 shrink-0" aria-hidden />}
      <span className="min-w-0 break-words">
        {result.message}
        {durationSuffix(result.success, result.durationMs)}
      </span>
    </div>
  );
}

/** A restore that is waiting for the next start, was put off, dropped or failed: shown until it is settled. */
function RestoreStatusBox({ status, onCancel, cancelling }: { status: RestoreStatus; onCancel(): void; cancelling: boolean }) {
  const { t, i18n } = useTranslation(['settings', 'common']);
  const waiting = status.state === 'pending' || status.state === 'deferred';
  const bad = status.state === 'dropped' || status.state === 'failed';
  return (
    <div
      role={bad ? 'alert' : 'status'}
      aria-label={t('backup.restoreStatus.title')}
      className={mergeClassNames(
        'flex flex-col gap-2 rounded-lg p-3 text-sm',
        bad
          ? 'bg-red-50 text-red-700 dark:bg-red-950/40 dark:text-red-300'
          : status.state === 'restored'
            ? 'bg-green-50 text-green-800 dark:bg-green-950/40 dark:text-green-300'
            : 'bg-amber-50 text-amber-800 dark:bg-amber-950/40 dark:text-amber-300',
      )}
    >
      <div className="flex gap-2">
        {bad ? <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden /> : <RotateCcw className="h-4 w-4 shrink-0" aria-hidden />}
        <span className="min-w-0 break-words">
          {t(`backup.restoreStatus.${status.state}`, { file: backupFileName(status.backupPath), message: status.message ?? '' })}
        </span>
      </div>
      {waiting && status.requestedAt && (
        <div className="text-xs opacity-80">{t('backup.restoreStatus.requestedAt', { time: formatLocalTime(status.requestedAt, i18n.language) })}</div>
      )}
      {waiting && (
        <div>
          <Button variant="secondary" size="sm" disabled={cancelling} onClick={onCancel}>
            <X className="h-3.5 w-3.5" aria-hidden />
            {t('backup.restoreStatus.cancel')}
          </Button>
        </div>
      )}
    </div>
  );
}

function BackupContent() {
  const { t, i18n } = useTranslation(['settings', 'common']);
  const store = useBackupStore();
  const {
    config,
    isLoadingConfig,
    configError,
    backups,
    isLoadingBackups,
    isBackingUp,
    isRestoring,
    restoreStatus,
    loadConfig,
    loadBackups,
    loadRestoreStatus,
    updateConfig,
  } = store;
  const [cloudDirs, setCloudDirs] = useState<CloudDir[]>([]);
  const [result, setResult] = useState<BackupResult | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [restorePath, setRestorePath] = useState<string | null>(null);
  const [deletePath, setDeletePath] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [cancelling, setCancelling] = useState(false);

  useEffect(() => {
    loadConfig();
    loadBackups();
    loadRestoreStatus();
    let live = true;
    detectCloudDirs()
      .then((dirs) => live && setCloudDirs(dirs))
      .catch(() => {});
    const endCompleted = subscribe(() =>
      onBackupCompleted((payload) => {
        setResult(payload);
        useBackupStore.getState().loadBackups();
        useBackupStore.getState().refreshLastBackup();
      }),
    );
    const endRestoreStatus = subscribe(() => onRestoreStatus((status) => useBackupStore.getState().setRestoreStatus(status)));
    const endFailed = subscribe(() => onBackupFailed((payload) => setResult({ success: false, message: payload.error, backupPath: null, durationMs: 0 })));
    return () => {
      live = false;
      endCompleted();
      endFailed();
      endRestoreStatus();
    };
  }, [loadConfig, loadBackups, loadRestoreStatus]);

  // A refused setting (a folder that can't be written, say) is shown; the held settings stay as they were.
  const change = async (changes: Partial<BackupConfig>) => {
    setSaveError(null);
    try {
      await updateConfig(changes);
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
    store.setBackingUp(true);
    setResult(null);
    try {
      const answer = await createBackupNow();
      setResult(answer);
      await Promise.all([loadBackups(), store.refreshLastBackup()]);
      if (answer.success) trackEvent(AnalyticsEvents.BACKUP_CREATED, { durationMs: answer.durationMs });
    } catch (error) {
      setResult({ success: false, message: failureText(error), backupPath: null, durationMs: 0 });
    } finally {
      store.setBackingUp(false);
    }
  };

  const restore = async (path: string) => {
    setRestorePath(null);
    store.setRestoring(true);
    try {
      const answer = await restoreFromBackup(path);
      await loadRestoreStatus();
      if (answer.success) {
        trackEvent(AnalyticsEvents.BACKUP_RESTORED);
        if (window.confirm(t('backup.restoreSuccess'))) await restartApp();
      } else {
        window.alert(`${t('backup.restoreFailed')}: ${answer.message}`);
      }
    } catch (error) {
      window.alert(`${t('backup.restoreFailed')}: ${failureText(error)}`);
    } finally {
      store.setRestoring(false);
    }
  };

  const cancelRestore = async () => {
    setCancelling(true);
    try {
      store.setRestoreStatus(await cancelPendingRestore());
    } catch (error) {
      window.alert(`${t('backup.restoreStatus.cancelFailed')}: ${failureText(error)}`);
    } finally {
      setCancelling(false);
    }
  };

  const remove = async (path: string) => {
    setDeletePath(null);
    setDeleting(true);
    try {
      await deleteBackup(path);
      await loadBackups();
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

  if (isLoadingConfig && !config) return <LoadingCard />;
  if (!config) {
    return (
      <LoadFailed message={`${t('backup.loadFailed')}${configError ? `: ${configError}` : ''}`} retryLabel={t('common:actions.retry')} onRetry={loadConfig} />
    );
  }

  const lang = i18n.language;
  return (
    <div className="space-y-4">
      {restoreStatus && restoreStatus.state !== 'none' && <RestoreStatusBox status={restoreStatus} onCancel={cancelRestore} cancelling={cancelling} />}
      {saveError && (
        <ErrorLine>
          {t('backup.saveFailed')}: {saveError}
        </ErrorLine>
      )}

      <SettingsCard title={t('backup.directory')} icon={<FolderOpen className="h-5 w-5 text-blue-500" aria-hidden />}>
        <div className="flex gap-2">
          <input
            readOnly
            aria-label={t('backup.directory')}
            value={config.backupDir ?? ''}
            placeholder={t('common:status.notSet')}
            className="flex-1 truncate rounded-lg border border-slate-200 bg-slate-50 px-3 py-2 text-sm text-slate-700 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-300"
          />
          <Button variant="secondary" onClick={chooseDirectory}>
            {t('backup.selectDirectory')}
          </Button>
        </div>
        {cloudDirs.length > 0 && (
          <div className="mt-3 rounded-lg bg-sky-50 p-3 dark:bg-sky-950/30">
            <div className="mb-2 flex items-center gap-1 text-sm font-medium text-sky-800 dark:text-sky-300">
              <Cloud className="h-4 w-4" aria-hidden />
              {t('backup.cloudSync')}
            </div>
            <div className="flex flex-wrap gap-2">
              {cloudDirs.map((dir) => (
                <Button key={dir.path} variant="secondary" onClick={() => change({ backupDir: cloudBackupDir(dir.path) })}>
                  {dir.name}
                </Button>
              ))}
            </div>
          </div>
        )}
      </SettingsCard>

      <SettingsCard title={t('backup.autoBackup')} icon={<Clock className="h-5 w-5 text-blue-500" aria-hidden />}>
        <div className="mb-4 flex items-center justify-between gap-4">
          <div className="flex items-center gap-1 text-sm text-slate-600 dark:text-slate-400">
            <Clock className="h-4 w-4" aria-hidden />
            {config.lastBackupAt ? `${t('backup.lastBackup')}: ${formatLocalTime(config.lastBackupAt, lang)}` : t('backup.neverBackup')}
          </div>
          <Switch checked={config.enabled} disabled={!config.backupDir} label={t('backup.autoBackup')} onChange={(enabled) => change({ enabled })} />
        </div>
        <div className="mb-1 text-sm font-medium text-slate-700 dark:text-slate-300">{t('backup.frequency')}</div>
        <div className="mb-4">
          <ChoiceButtons
            label={t('backup.frequency')}
            choices={intervalChoices.map((c) => ({ value: c.value as number, label: t(c.key) }))}
            value={config.intervalHours}
            onChange={(intervalHours) => change({ intervalHours })}
          />
        </div>
        <div className="mb-1 text-sm font-medium text-slate-700 dark:text-slate-300">{t('backup.retention')}</div>
        <ChoiceButtons
          label={t('backup.retention')}
          choices={retentionChoices.map((n) => ({ value: n as number, label: t(`backup.retention_options.${n}`) }))}
          value={config.maxBackups}
          onChange={(maxBackups) => change({ maxBackups })}
        />
      </SettingsCard>

      <SettingsCard title={t('backup.manualBackup')} icon={<Archive className="h-5 w-5 text-blue-500" aria-hidden />}>
        <Button variant="primary" className="w-full justify-center" disabled={!config.backupDir || isBackingUp} onClick={backupNow}>
          {isBackingUp ? (
            <>
              <Spinner />
              {t('backup.backingUp')}
            </>
          ) : (
            t('backup.backupNow')
          )}
        </Button>
        {result && <ResultBox result={result} />}
      </SettingsCard>

      <SettingsCard title={t('backup.history')} icon={<History className="h-5 w-5 text-blue-500" aria-hidden />}>
        {isLoadingBackups && backups.length === 0 ? (
          <div className="flex justify-center py-6" role="status">
            <Spinner className="h-5 w-5 text-slate-400" />
          </div>
        ) : backups.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-6 text-sm text-slate-500">
            <HardDrive className="h-8 w-8" aria-hidden />
            {t('backup.noBackups')}
          </div>
        ) : (
          <ul className="max-h-80 space-y-2 overflow-y-auto" aria-label={t('backup.history')}>
            {backups.map((b) => (
              <li key={b.path} className="rounded-lg border border-slate-200 p-3 dark:border-slate-700">
                <div className="flex items-center gap-2 text-sm font-medium text-slate-900 dark:text-slate-100">
                  {b.isValid ? (
                    <CheckCircle2 className="h-4 w-4 text-green-600" aria-hidden />
                  ) : (
                    <AlertTriangle className="h-4 w-4 text-amber-500" aria-hidden />
                  )}
                  {formatLocalTime(b.createdAt, lang)}
                  {!b.isValid && (
                    <span className="rounded bg-amber-100 px-1.5 text-xs text-amber-700 dark:bg-amber-900/40 dark:text-amber-300">{t('backup.invalid')}</span>
                  )}
                </div>
                <div className="text-xs text-slate-500">
                  {formatSize(b.size)}
                  {b.bookmarkCount !== null && ` | ${t('backup.bookmarkCount', { count: b.bookmarkCount })}`}
                </div>
                <div className="truncate text-xs text-slate-400" title={b.path}>
                  {b.path}
                </div>
                <div className="mt-2 flex flex-wrap gap-2">
                  <Button variant="secondary" size="sm" onClick={() => reveal(b.path)}>
                    <FolderOpen className="h-3.5 w-3.5" aria-hidden />
                    {t('backup.openFolder')}
                  </Button>
                  {b.isValid && (
                    <Button variant="secondary" size="sm" disabled={isRestoring} onClick={() => setRestorePath(b.path)}>
                      <RotateCcw className="h-3.5 w-3.5" aria-hidden />
                      {t('backup.restore')}
                    </Button>
                  )}
                  <Button variant="secondary" size="sm" className="text-red-600 dark:text-red-400" disabled={deleting} onClick={() => setDeletePath(b.path)}>
                    <Trash2 className="h-3.5 w-3.5" aria-hidden />
                    {t('backup.delete')}
                  </Button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </SettingsCard>

      <AlertDialog
        open={restorePath !== null}
        onOpenChange={(open) => !open && setRestorePath(null)}
        title={t('backup.restoreConfirm.title')}
        description={t('backup.restoreConfirm.description')}
        cancelLabel={t('common:actions.cancel')}
        confirmLabel={t('backup.restoreConfirm.confirmRestore')}
        onConfirm={() => restorePath && restore(restorePath)}
      />
      <AlertDialog
        open={deletePath !== null}
        onOpenChange={(open) => !open && setDeletePath(null)}
        title={t('backup.deleteConfirm.title')}
        description={t('backup.deleteConfirm.description')}
        cancelLabel={t('common:actions.cancel')}
        confirmLabel={t('backup.deleteConfirm.confirmDelete')}
        onConfirm={() => deletePath && remove(deletePath)}
      />
    </div>
  );
}
