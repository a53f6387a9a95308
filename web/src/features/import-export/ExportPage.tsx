import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, Download, X } from 'lucide-react';
import { Button } from '@/components';
import { useOnChange } from '@/components/useOnChange';
import { isDesktop } from '@/platform/bridge';
import { trackEvent, AnalyticsEvents } from '@/platform/analytics';
import { useSpaceStore } from '@/stores/space';
import { useSpaceList } from './useSpaceList';
import { DesktopOnly } from '@/components/DesktopOnlyNotice';
import { SettingsCard, Spinner, failureText, OptionButton } from '@/components/settingsParts';
import { exportBookmarks, getExportPreview, type ExportPreview, type ExportResult } from './importExportApi';

export default function ExportPage() {
  return (
    <DesktopOnly desktop={isDesktop()} featureKey="nav.export">
      <ExportCard />
    </DesktopOnly>
  );
}

function ExportCard() {
  const { t } = useTranslation('settings');
  const spaces = useSpaceList();
  const currentSpaceId = useSpaceStore((s) => s.currentSpaceId);
  const [picked, setSelected] = useState(currentSpaceId ?? '');
  // Until the user picks one, the current space (known once the spaces load).
  const selected = picked || currentSpaceId || '';
  const [preview, setPreview] = useState<ExportPreview | null>(null);
  const [loadingPreview, setLoadingPreview] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [result, setResult] = useState<ExportResult | null>(null);
  const [error, setError] = useState<string | null>(null);

  useOnChange(selected, (space) => {
    if (!space) return;
    setLoadingPreview(true);
    setPreview(null);
  });
  useEffect(() => {
    if (!selected) return;
    // A preview of a space chosen before the latest one never replaces it.
    let live = true;
    getExportPreview(selected)
      .then((answer) => {
        if (!live) return;
        setPreview(answer);
        setError(null);
      })
      .catch((err) => {
        if (!live) return;
        console.error('Failed to load preview:', err);
        setError(failureText(err));
      })
      .finally(() => live && setLoadingPreview(false));
    return () => {
      live = false;
    };
  }, [selected]);

  const start = async () => {
    const space = spaces.find((s) => s.id === selected);
    if (!space) return;
    setExporting(true);
    setResult(null);
    setError(null);
    try {
      const answer = await exportBookmarks(space.id, space.name);
      if (answer) {
        setResult(answer);
        trackEvent(AnalyticsEvents.BOOKMARK_EXPORTED, { count: answer.bookmarksCount });
      }
    } catch (err) {
      setError(failureText(err));
    } finally {
      setExporting(false);
    }
  };

  const known = spaces.some((s) => s.id === selected);
  return (
    <SettingsCard title={t('export.title')} icon={<Download className="h-5 w-5 text-blue-500" aria-hidden />}>
      <p className="mb-4 text-sm text-slate-600 dark:text-slate-400">{t('export.description')}</p>
      <div className="mb-2 text-sm font-medium text-slate-700 dark:text-slate-300">{t('export.selectSpace')}</div>
      <div className="mb-4 grid grid-cols-2 gap-2 lg:grid-cols-3" role="group" aria-label={t('export.selectSpace')}>
        {spaces.map((s) => {
          const on = s.id === selected;
          return (
            <OptionButton
              key={s.id}
              pressed={on}
              disabled={exporting}
              onClick={() => setSelected(s.id)}
              className="relative flex min-w-0 items-center gap-2 px-3 py-2 text-left"
            >
              <span aria-hidden>{s.icon || '📁'}</span>
              <span className="min-w-0 flex-1 truncate">{s.name}</span>
              {on && <Check className="h-4 w-4 shrink-0" aria-hidden />}
            </OptionButton>
          );
        })}
      </div>

      {known && (
        <div className="mb-4 rounded-lg bg-slate-50 p-3 text-sm dark:bg-slate-800" data-testid="export-preview">
          <div className="mb-1 font-medium text-slate-700 dark:text-slate-300">{t('export.preview')}</div>
          {loadingPreview ? (
            <div className="flex items-center gap-2 text-slate-500">
              <Spinner />
              {t('export.loading')}
            </div>
          ) : (
            preview && (
              <div className="flex gap-4 text-slate-600 dark:text-slate-400">
                <span>{t('export.bookmarksCount', { count: preview.bookmarksCount })}</span>
                <span>{t('export.foldersCount', { count: preview.foldersCount })}</span>
              </div>
            )
          )}
        </div>
      )}

      <Button className="w-full justify-center" disabled={!selected || exporting || loadingPreview} onClick={start}>
        {exporting ? <Spinner /> : <Download className="h-4 w-4" aria-hidden />}
        {exporting ? t('export.exporting') : t('export.startExport')}
      </Button>

      {result && (
        <div role="status" className="mt-4 rounded-lg bg-green-50 p-3 text-sm text-green-800 dark:bg-green-950/40 dark:text-green-300">
          <div className="mb-1 flex items-center gap-1 font-medium">
            <Check className="h-4 w-4" aria-hidden />
            {t('export.success.title')}
          </div>
          <div>
            {t('export.success.bookmarks')}: {result.bookmarksCount}
          </div>
          <div>
            {t('export.success.folders')}: {result.foldersCount}
          </div>
          <div className="truncate" title={result.filePath}>
            {t('export.success.savedTo')}: {result.filePath}
          </div>
        </div>
      )}
      {error && (
        <div role="alert" className="mt-4 rounded-lg bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300">
          <div className="mb-1 flex items-center gap-1 font-medium">
            <X className="h-4 w-4" aria-hidden />
            {t('export.failed.title')}
          </div>
          <div className="break-words">{error}</div>
        </div>
      )}
    </SettingsCard>
  );
}
