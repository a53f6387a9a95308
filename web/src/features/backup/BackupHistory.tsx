import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AlertTriangle, CheckCircle2, FolderOpen, HardDrive, History, RotateCcw, Trash2 } from 'lucide-react';
import { AlertDialog, Button } from '@/components';
import { SettingsCard, Spinner } from '@/components/settingsParts';
import type { BackupInfo } from '@/api/backup';
import { formatLocalTime, formatSize } from './backupFormat';
import { useBackupStore } from './useBackupStore';

interface BackupHistoryProps {
  deleting: boolean;
  onReveal(path: string): void;
  /** Called once the user confirmed. */
  onRestore(path: string): void;
  /** Called once the user confirmed. */
  onDelete(path: string): void;
}

/** The backups found, newest first, each with its actions; restoring and deleting ask first. */
export function BackupHistory({ deleting, onReveal, onRestore, onDelete }: BackupHistoryProps) {
  const { t } = useTranslation(['settings', 'common']);
  const backups = useBackupStore((s) => s.backups);
  const isLoadingBackups = useBackupStore((s) => s.isLoadingBackups);
  const [restorePath, setRestorePath] = useState<string | null>(null);
  const [deletePath, setDeletePath] = useState<string | null>(null);
  return (
    <>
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
              <BackupEntry key={b.path} backup={b} deleting={deleting} onReveal={onReveal} onRestore={setRestorePath} onDelete={setDeletePath} />
            ))}
          </ul>
        )}
      </SettingsCard>

      <ConfirmOnPath
        path={restorePath}
        onClose={() => setRestorePath(null)}
        onConfirm={onRestore}
        title={t('backup.restoreConfirm.title')}
        description={t('backup.restoreConfirm.description')}
        confirmLabel={t('backup.restoreConfirm.confirmRestore')}
      />
      <ConfirmOnPath
        path={deletePath}
        onClose={() => setDeletePath(null)}
        onConfirm={onDelete}
        title={t('backup.deleteConfirm.title')}
        description={t('backup.deleteConfirm.description')}
        confirmLabel={t('backup.deleteConfirm.confirmDelete')}
      />
    </>
  );
}

interface ConfirmOnPathProps {
  /** The backup asked about; none closes the dialog. */
  path: string | null;
  onClose(): void;
  onConfirm(path: string): void;
  title: string;
  description: string;
  confirmLabel: string;
}

function ConfirmOnPath({ path, onClose, onConfirm, ...texts }: ConfirmOnPathProps) {
  const { t } = useTranslation('common');
  return (
    <AlertDialog
      open={path !== null}
      onOpenChange={(open) => !open && onClose()}
      {...texts}
      cancelLabel={t('common:actions.cancel')}
      onConfirm={() => {
        if (path === null) return;
        onClose();
        onConfirm(path);
      }}
    />
  );
}

function BackupEntry({ backup: b, deleting, onReveal, onRestore, onDelete }: { backup: BackupInfo } & BackupHistoryProps) {
  const { t, i18n } = useTranslation(['settings', 'common']);
  const isRestoring = useBackupStore((s) => s.isRestoring);
  return (
    <li className="rounded-lg border border-slate-200 p-3 dark:border-slate-700">
      <div className="flex items-center gap-2 text-sm font-medium text-slate-900 dark:text-slate-100">
        {b.isValid ? <CheckCircle2 className="h-4 w-4 text-green-600" aria-hidden /> : <AlertTriangle className="h-4 w-4 text-amber-500" aria-hidden />}
        {formatLocalTime(b.createdAt, i18n.language)}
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
        <Button variant="secondary" size="sm" onClick={() => onReveal(b.path)}>
          <FolderOpen className="h-3.5 w-3.5" aria-hidden />
          {t('backup.openFolder')}
        </Button>
        {b.isValid && (
          <Button variant="secondary" size="sm" disabled={isRestoring} onClick={() => onRestore(b.path)}>
            <RotateCcw className="h-3.5 w-3.5" aria-hidden />
            {t('backup.restore')}
          </Button>
        )}
        <Button variant="secondary" size="sm" className="text-red-600 dark:text-red-400" disabled={deleting} onClick={() => onDelete(b.path)}>
          <Trash2 className="h-3.5 w-3.5" aria-hidden />
          {t('backup.delete')}
        </Button>
      </div>
    </li>
  );
}
