import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AlertTriangle, Check, DatabaseBackup, Upload, X } from 'lucide-react';
import { AlertDialog, Button, ProgressBar } from '@/components';
import { isDesktop } from '@/platform/bridge';
import { restartApp } from '@/api';
import { trackEvent, AnalyticsEvents } from '@/platform/analytics';
import { useSpaceStore } from '@/stores/space';
import { useSpaceList } from './useSpaceList';
import { DesktopOnly } from '@/components/DesktopOnlyNotice';
import { FileChoice, SettingsCard, Spinner, failureText, OptionButton } from '@/components/settingsParts';
import { restoreFromBackup, selectBackupFile, subscribe } from '@/api/backup';
import { importBookmarksFromFile, onImportProgress, selectImportFile, type ImportProgress, type ImportResult, type ImportSource } from './importExportApi';
import { progressPercent, seconds } from './importFormat';

export default function ImportPage() {
  return (
    <DesktopOnly desktop={isDesktop()} featureKey="nav.import">
      <div className="space-y-4">
        <BookmarkImportCard />
        <RestoreFromFileCard />
      </div>
    </DesktopOnly>
  );
}

export function SpaceSelect({ id, value, onChange, disabled }: { id: string; value: string; onChange: (id: string) => void; disabled?: boolean }) {
  const spaces = useSpaceList();
  return (
    <select
      id={id}
      value={value}
      disabled={disabled}
      onChange={(e) => onChange(e.target.value)}
      className="h-10 w-full rounded-md border border-gray-300 bg-white px-3 text-sm text-gray-900 disabled:opacity-50 dark:border-slate-600 dark:bg-slate-800 dark:text-gray-100"
    >
      {value === '' && <option value="" />}
      {spaces.map((s) => (
        <option key={s.id} value={s.id}>
          {`${s.icon || '📁'} ${s.name}`}
        </option>
      ))}
    </select>
  );
}

const sources: ImportSource[] = ['auto', 'chrome', 'raindrop'];

function BookmarkImportCard() {
  const { t } = useTranslation('settings');
  const currentSpaceId = useSpaceStore((s) => s.currentSpaceId);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [file, setFile] = useState<string | null>(null);
  const [source, setSource] = useState<ImportSource>('auto');
  const [picked, setTarget] = useState<string | null>(null);
  // Until the user picks one, the current space.
  const target = picked ?? currentSpaceId;

  useEffect(() => subscribe(() => onImportProgress(setProgress)), []);

  const chooseFile = async () => {
    try {
      const path = await selectImportFile();
      if (path) {
        setFile(path);
        setResult(null);
      }
    } catch (error) {
      console.error('Failed to select file:', error);
    }
  };

  const start = async () => {
    if (!file || !target) return;
    setImporting(true);
    setProgress(null);
    setResult(null);
    try {
      const answer = await importBookmarksFromFile(file, source, target);
      setResult(answer);
      if (answer.success) trackEvent(AnalyticsEvents.BOOKMARK_IMPORTED, { count: answer.bookmarksCount, source });
    } catch (error) {
      setResult({ success: false, bookmarksCount: 0, foldersCount: 0, skippedCount: 0, error: failureText(error), durationMs: 0 });
    } finally {
      setImporting(false);
      setProgress(null);
    }
  };

  const pct = progress ? progressPercent(progress.current, progress.total) : 0;
  return (
    <SettingsCard title={t('import.title')} icon={<Upload className="h-5 w-5 text-blue-500" aria-hidden />}>
      <p className="mb-4 text-sm text-slate-600 dark:text-slate-400">{t('import.description')}</p>

      <FileChoice label={t('import.selectFile')} buttonLabel={t('import.chooseFile')} file={file} disabled={importing} onChoose={chooseFile} />

      <label className="mb-1 block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="import-target-space">
        {t('import.targetSpace')}
      </label>
      <div className="mb-4">
        <SpaceSelect id="import-target-space" value={target ?? ''} onChange={setTarget} disabled={importing} />
      </div>

      <div className="mb-1 text-sm font-medium text-slate-700 dark:text-slate-300">{t('import.sourceFormat')}</div>
      <div className="mb-4 grid grid-cols-3 gap-2" role="group" aria-label={t('import.sourceFormat')}>
        {sources.map((s) => {
          const on = s === source;
          return (
            <OptionButton key={s} pressed={on} disabled={importing} onClick={() => setSource(s)} className="flex items-center justify-center gap-1 px-3 py-2">
              {on && <Check className="h-4 w-4" aria-hidden />}
              {s === 'auto' ? t('import.autoDetect') : s === 'chrome' ? 'Chrome' : 'Raindrop'}
            </OptionButton>
          );
        })}
      </div>

      {/* A file that went in once is not imported again until a file is chosen anew. */}
      <Button className="w-full justify-center" disabled={!file || !target || importing || result?.success === true} onClick={start}>
        {importing && <Spinner />}
        {importing ? t('import.importing') : t('import.startImport')}
      </Button>

      {importing && progress && (
        <div className="mt-4" data-testid="import-progress">
          <div className="mb-1 flex justify-between text-sm text-slate-600 dark:text-slate-400">
            <span>
              {progress.stage === 'parsing' ? t('import.parsing') : t('import.importingProgress', { current: progress.current, total: progress.total })}
            </span>
            <span>{pct}%</span>
          </div>
          <ProgressBar percent={pct} />
          {progress.currentItem && <div className="mt-1 truncate text-xs text-slate-500">{progress.currentItem}</div>}
        </div>
      )}

      {result &&
        (result.success ? (
          <div role="status" className="mt-4 rounded-lg bg-green-50 p-3 text-sm text-green-800 dark:bg-green-950/40 dark:text-green-300">
            <div className="mb-1 flex items-center gap-1 font-medium">
              <Check className="h-4 w-4" aria-hidden />
              {t('import.success.title')}
            </div>
            <div>
              {t('import.success.bookmarks')}: {result.bookmarksCount}
            </div>
            <div>
              {t('import.success.folders')}: {result.foldersCount}
            </div>
            {result.skippedCount > 0 && (
              <div>
                {t('import.success.skipped')}: {result.skippedCount}
              </div>
            )}
            <div>
              {t('import.success.time')}: {seconds(result.durationMs)}
            </div>
          </div>
        ) : (
          <div role="alert" className="mt-4 rounded-lg bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300">
            <div className="mb-1 flex items-center gap-1 font-medium">
              <X className="h-4 w-4" aria-hidden />
              {t('import.failed.title')}
            </div>
            <div className="break-words">{result.error}</div>
          </div>
        ))}
    </SettingsCard>
  );
}

function RestoreFromFileCard() {
  const { t } = useTranslation(['settings', 'common']);
  const [file, setFile] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);

  const chooseFile = async () => {
    try {
      const path = await selectBackupFile();
      if (path) setFile(path);
    } catch (error) {
      console.error('Failed to select backup file:', error);
    }
  };

  const restore = async () => {
    if (!file) return;
    setConfirmOpen(false);
    setRestoring(true);
    try {
      const answer = await restoreFromBackup(file);
      if (answer.success) {
        if (window.confirm(t('import.restore.success'))) await restartApp();
      } else {
        window.alert(`${t('import.restore.failed')}: ${answer.message}`);
      }
    } catch (error) {
      window.alert(`${t('import.restore.failed')}: ${failureText(error)}`);
    } finally {
      setRestoring(false);
    }
  };

  return (
    <SettingsCard title={t('import.restore.title')} icon={<DatabaseBackup className="h-5 w-5 text-blue-500" aria-hidden />}>
      <p className="mb-3 text-sm text-slate-600 dark:text-slate-400">{t('import.restore.description')}</p>
      <div className="mb-4 flex gap-2 rounded-lg bg-amber-50 p-3 text-sm text-amber-800 dark:bg-amber-950/40 dark:text-amber-300">
        <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
        {t('import.restore.warning')}
      </div>
      <FileChoice label={t('import.restore.selectFile')} buttonLabel={t('import.restore.chooseFile')} file={file} disabled={restoring} onChoose={chooseFile} />
      <Button variant="danger" className="w-full justify-center" disabled={!file || restoring} onClick={() => setConfirmOpen(true)}>
        {restoring && <Spinner />}
        {restoring ? t('import.restore.restoring') : t('import.restore.startRestore')}
      </Button>
      <AlertDialog
        open={confirmOpen}
        onOpenChange={setConfirmOpen}
        title={t('import.restore.confirmDialog.title')}
        description={t('import.restore.confirmDialog.description')}
        cancelLabel={t('common:actions.cancel')}
        confirmLabel={t('import.restore.confirmDialog.confirm')}
        onConfirm={restore}
      />
    </SettingsCard>
  );
}
