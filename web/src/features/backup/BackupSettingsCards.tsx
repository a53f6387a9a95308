import { useTranslation } from 'react-i18next';
import { Archive, Clock, Cloud, FolderOpen } from 'lucide-react';
import { Button } from '@/components';
import { ChoiceButtons, SettingsCard, Spinner, Switch } from '@/components/settingsParts';
import type { BackupConfig, BackupResult, CloudDir } from '@/api/backup';
import { cloudBackupDir, formatLocalTime, intervalChoices, retentionChoices } from './backupFormat';
import { ResultBox } from './BackupNotices';
import { useBackupStore } from './useBackupStore';

type Change = (changes: Partial<BackupConfig>) => void;

/** Where backups go: a chosen folder or one of the cloud folders found. */
export function DirectoryCard({ config, cloudDirs, onChoose, onChange }: { config: BackupConfig; cloudDirs: CloudDir[]; onChoose(): void; onChange: Change }) {
  const { t } = useTranslation(['settings', 'common']);
  return (
    <SettingsCard title={t('backup.directory')} icon={<FolderOpen className="h-5 w-5 text-blue-500" aria-hidden />}>
      <div className="flex gap-2">
        <input
          readOnly
          aria-label={t('backup.directory')}
          value={config.backupDir ?? ''}
          placeholder={t('common:status.notSet')}
          className="flex-1 truncate rounded-lg border border-slate-200 bg-slate-50 px-3 py-2 text-sm text-slate-700 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-300"
        />
        <Button variant="secondary" onClick={onChoose}>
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
              <Button key={dir.path} variant="secondary" onClick={() => onChange({ backupDir: cloudBackupDir(dir.path) })}>
                {dir.name}
              </Button>
            ))}
          </div>
        </div>
      )}
    </SettingsCard>
  );
}

/** The schedule: on or off, how often, and how many backups are kept. */
export function AutoBackupCard({ config, onChange }: { config: BackupConfig; onChange: Change }) {
  const { t, i18n } = useTranslation(['settings', 'common']);
  return (
    <SettingsCard title={t('backup.autoBackup')} icon={<Clock className="h-5 w-5 text-blue-500" aria-hidden />}>
      <div className="mb-4 flex items-center justify-between gap-4">
        <div className="flex items-center gap-1 text-sm text-slate-600 dark:text-slate-400">
          <Clock className="h-4 w-4" aria-hidden />
          {config.lastBackupAt ? `${t('backup.lastBackup')}: ${formatLocalTime(config.lastBackupAt, i18n.language)}` : t('backup.neverBackup')}
        </div>
        <Switch checked={config.enabled} disabled={!config.backupDir} label={t('backup.autoBackup')} onChange={(enabled) => onChange({ enabled })} />
      </div>
      <div className="mb-1 text-sm font-medium text-slate-700 dark:text-slate-300">{t('backup.frequency')}</div>
      <div className="mb-4">
        <ChoiceButtons
          label={t('backup.frequency')}
          choices={intervalChoices.map((c) => ({ value: c.value as number, label: t(c.key) }))}
          value={config.intervalHours}
          onChange={(intervalHours) => onChange({ intervalHours })}
        />
      </div>
      <div className="mb-1 text-sm font-medium text-slate-700 dark:text-slate-300">{t('backup.retention')}</div>
      <ChoiceButtons
        label={t('backup.retention')}
        choices={retentionChoices.map((n) => ({ value: n as number, label: t(`backup.retention_options.${n}`) }))}
        value={config.maxBackups}
        onChange={(maxBackups) => onChange({ maxBackups })}
      />
    </SettingsCard>
  );
}

/** A backup made now, with how it went. */
export function ManualBackupCard({ hasDirectory, result, onBackup }: { hasDirectory: boolean; result: BackupResult | null; onBackup(): void }) {
  const { t } = useTranslation(['settings', 'common']);
  const isBackingUp = useBackupStore((s) => s.isBackingUp);
  return (
    <SettingsCard title={t('backup.manualBackup')} icon={<Archive className="h-5 w-5 text-blue-500" aria-hidden />}>
      <Button variant="primary" className="w-full justify-center" disabled={!hasDirectory || isBackingUp} onClick={onBackup}>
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
  );
}
