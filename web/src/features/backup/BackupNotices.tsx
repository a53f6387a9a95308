import { useTranslation } from 'react-i18next';
import { AlertTriangle, Check, RotateCcw, X } from 'lucide-react';
import { mergeClassNames } from '@/platform/classNames';
import { Button } from '@/components';
import { backupFileName, type BackupResult, type RestoreStatus } from '@/api/backup';
import { durationSuffix, formatLocalTime } from './backupFormat';

/** How the last backup went, started here or by the schedule. */
export function ResultBox({ result }: { result: BackupResult }) {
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
export function RestoreStatusBox({ status, onCancel, cancelling }: { status: RestoreStatus; onCancel(): void; cancelling: boolean }) {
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
