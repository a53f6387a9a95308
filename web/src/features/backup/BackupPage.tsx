import { useTranslation } from 'react-i18next';
import { isDesktop } from '@/platform/bridge';
import { DesktopOnly } from '@/components/DesktopOnlyNotice';
import { ErrorLine, LoadFailed, LoadingCard } from '@/components/settingsParts';
import { useBackupStore } from './useBackupStore';
import { useBackupActions } from './useBackupActions';
import { RestoreStatusBox } from './BackupNotices';
import { AutoBackupCard, DirectoryCard, ManualBackupCard } from './BackupSettingsCards';
import { BackupHistory } from './BackupHistory';

export default function BackupPage() {
  return (
    <DesktopOnly desktop={isDesktop()} featureKey="nav.backup">
      <BackupContent />
    </DesktopOnly>
  );
}

function BackupContent() {
  const { t } = useTranslation(['settings', 'common']);
  const config = useBackupStore((s) => s.config);
  const isLoadingConfig = useBackupStore((s) => s.isLoadingConfig);
  const configError = useBackupStore((s) => s.configError);
  const restoreStatus = useBackupStore((s) => s.restoreStatus);
  const actions = useBackupActions();

  if (isLoadingConfig && !config) return <LoadingCard />;
  if (!config) {
    return (
      <LoadFailed
        message={`${t('backup.loadFailed')}${configError ? `: ${configError}` : ''}`}
        retryLabel={t('common:actions.retry')}
        onRetry={() => useBackupStore.getState().loadConfig()}
      />
    );
  }

  return (
    <div className="space-y-4">
      {restoreStatus && restoreStatus.state !== 'none' && (
        <RestoreStatusBox status={restoreStatus} onCancel={actions.cancelRestore} cancelling={actions.cancelling} />
      )}
      {actions.saveError && (
        <ErrorLine>
          {t('backup.saveFailed')}: {actions.saveError}
        </ErrorLine>
      )}
      <DirectoryCard config={config} cloudDirs={actions.cloudDirs} onChoose={actions.chooseDirectory} onChange={actions.change} />
      <AutoBackupCard config={config} onChange={actions.change} />
      <ManualBackupCard hasDirectory={!!config.backupDir} result={actions.result} onBackup={actions.backupNow} />
      <BackupHistory deleting={actions.deleting} onReveal={actions.reveal} onRestore={actions.restore} onDelete={actions.remove} />
    </div>
  );
}
