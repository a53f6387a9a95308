import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { backupFileName, getRestoreStatus, isRestoreOutcome, type RestoreStatus } from '@/api/backup';
import { isDesktop } from '@/platform/bridge';

// What a start did with a restore is told once, on whatever screen the
// window opens, with a way to the Backup page; the outcome shown is
// remembered so a later start does not tell it again.
const SEEN_KEY = 'tessaravine-restore-outcome-seen';
let askedThisLoad = false;

const outcomeKey = (s: RestoreStatus) => JSON.stringify([s.state, s.requestedAt, s.backupPath, s.message]);

export function useRestoreNotice() {
  const { t } = useTranslation('settings');
  const navigate = useNavigate();
  useEffect(() => {
    if (askedThisLoad || !isDesktop()) return;
    askedThisLoad = true;
    getRestoreStatus().then(
      (status) => {
        if (!status || !isRestoreOutcome(status)) return;
        const key = outcomeKey(status);
        if (localStorage.getItem(SEEN_KEY) === key) return;
        localStorage.setItem(SEEN_KEY, key);
        const text = t(`backup.restoreStatus.${status.state}`, {
          file: backupFileName(status.backupPath),
          message: status.message ?? '',
          defaultValue: status.message || status.state,
        });
        const show = status.state === 'restored' ? toast.success : status.state === 'failed' ? toast.error : toast.warning;
        show(text, {
          id: 'restore-outcome',
          duration: 20000,
          closeButton: true,
          action: { label: t('backup.restoreStatus.openBackupPage'), onClick: () => navigate('/settings/backup') },
        });
      },
      () => undefined,
    );
  }, [t, navigate]);
}
