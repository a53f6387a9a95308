import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { CheckCircle2, CheckSquare, Folder, Square, Trash2, X } from 'lucide-react';
import { AlertDialog, Button } from '@/components';
import { useOnChange } from '@/components/useOnChange';
import { deleteBookmarks, listBookmarks } from '@/api';
import { mergeClassNames } from '@/platform/classNames';
import { useSettingsStore } from '@/stores/settings';
import { useSpaceStore } from '@/stores/space';
import { BackHeader, LoadFailed, Spinner } from '@/components/settingsParts';
import { findEmptyFolders, folderLocation, stillEmpty, type EmptyFolder } from './emptyFolders';

type Outcome = { ok: true; count: number; kept: number } | { ok: false };

export default function CleanupPage() {
  const { t } = useTranslation(['ai', 'common']);
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const triggerBookmarkRefresh = useSettingsStore((s) => s.triggerBookmarkRefresh);
  const [scanning, setScanning] = useState(true);
  const [scanFailed, setScanFailed] = useState(false);
  const [folders, setFolders] = useState<EmptyFolder[]>([]);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  // The page starts out scanning; a space change or a rescan shows it
  // scanning again before the scan asks.
  const scan = useCallback(async () => {
    if (!spaceId) return;
    await listBookmarks(spaceId, true)
      .then(
        (all) => {
          const found = findEmptyFolders(all);
          setFolders(found);
          setChosen(new Set(found.map((f) => f.id)));
          setScanFailed(false);
        },
        (error) => {
          console.error('Failed to load empty folders:', error);
          setFolders([]);
          setChosen(new Set());
          setScanFailed(true);
        },
      )
      .finally(() => setScanning(false));
  }, [spaceId]);

  useOnChange(spaceId, () => setScanning(true));
  useEffect(() => {
    scan();
  }, [scan]);

  const rescan = () => {
    setScanning(true);
    return scan();
  };

  const remove = async () => {
    if (!spaceId || chosen.size === 0) return;
    setDeleting(true);
    try {
      // The space may have changed since the scan: delete only folders that are still empty.
      const { keep, dropped } = stillEmpty(chosen, await listBookmarks(spaceId, true));
      const count = keep.length > 0 ? await deleteBookmarks(keep) : 0;
      triggerBookmarkRefresh();
      setOutcome({ ok: true, count, kept: dropped.length });
      setConfirmOpen(false);
      await rescan();
    } catch (error) {
      console.error('Failed to delete empty folders:', error);
      setOutcome({ ok: false });
      setConfirmOpen(false);
    } finally {
      setDeleting(false);
    }
  };

  const toggle = (id: string) => {
    const next = new Set(chosen);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setChosen(next);
  };

  const header = <BackHeader title={t('cleanup.title')} description={t('cleanup.description')} backLabel={t('organize.back')} />;

  if (scanning) {
    return (
      <div className="mx-auto max-w-3xl p-6">
        {header}
        <div className="flex flex-col items-center gap-2 py-12 text-slate-500" role="status">
          <Spinner className="h-6 w-6" />
          {t('cleanup.scanning')}
        </div>
      </div>
    );
  }

  const allChosen = folders.length > 0 && folders.every((f) => chosen.has(f.id));
  return (
    <div className="mx-auto max-w-3xl p-6">
      {header}
      {outcome &&
        (outcome.ok ? (
          <div role="status" className="mb-4 rounded-lg bg-green-50 p-3 text-sm text-green-800 dark:bg-green-950/40 dark:text-green-300">
            <div>{t('cleanup.deleteSuccess', { count: outcome.count })}</div>
            {outcome.kept > 0 && <div>{t('cleanup.skippedNotEmpty', { count: outcome.kept })}</div>}
          </div>
        ) : (
          <div role="alert" className="mb-4 flex items-center gap-2 rounded-lg bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300">
            <X className="h-4 w-4" aria-hidden />
            {t('cleanup.deleteFailed')}
          </div>
        ))}

      {scanFailed ? (
        <LoadFailed message={t('cleanup.scanFailed')} retryLabel={t('cleanup.rescan')} onRetry={rescan} />
      ) : folders.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-12 text-slate-600 dark:text-slate-400">
          <CheckCircle2 className="h-10 w-10 text-green-500" aria-hidden />
          {t('cleanup.noEmpty')}
        </div>
      ) : (
        <>
          <div className="mb-3 flex items-center justify-between">
            <Button variant="ghost" size="sm" onClick={() => setChosen(allChosen ? new Set() : new Set(folders.map((f) => f.id)))}>
              {allChosen ? <CheckSquare className="h-4 w-4" aria-hidden /> : <Square className="h-4 w-4" aria-hidden />}
              {allChosen ? t('cleanup.deselectAll') : t('cleanup.selectAll')}
            </Button>
            <span className="text-sm text-slate-500">{t('cleanup.found', { count: folders.length })}</span>
          </div>
          <ul className="space-y-2">
            {folders.map((f) => {
              const on = chosen.has(f.id);
              return (
                <li key={f.id}>
                  <button
                    type="button"
                    role="checkbox"
                    aria-checked={on}
                    onClick={() => toggle(f.id)}
                    className={mergeClassNames(
                      'flex w-full items-center gap-3 rounded-lg border p-3 text-left',
                      on ? 'border-blue-300 bg-blue-50 dark:border-blue-800 dark:bg-blue-950/30' : 'border-slate-200 dark:border-slate-700',
                    )}
                  >
                    {on ? (
                      <CheckSquare className="h-4 w-4 shrink-0 text-blue-600" aria-hidden />
                    ) : (
                      <Square className="h-4 w-4 shrink-0 text-slate-400" aria-hidden />
                    )}
                    <Folder className="h-4 w-4 shrink-0 text-amber-500" aria-hidden />
                    <span className="min-w-0">
                      <span className="block truncate font-medium text-slate-900 dark:text-slate-100">{f.title}</span>
                      <span className="block truncate text-xs text-slate-500">
                        {t('cleanup.pathPrefix')}: {folderLocation(f, t('cleanup.rootLevel'))}
                      </span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
          <div className="mt-6 flex justify-end gap-3">
            <Link
              to="/ai"
              className="inline-flex h-10 items-center rounded-md border border-gray-300 bg-white px-4 text-sm font-medium text-gray-700 hover:bg-gray-50 dark:border-slate-600 dark:bg-slate-800 dark:text-gray-200"
            >
              {t('cleanup.cancel')}
            </Link>
            <Button variant="danger" disabled={chosen.size === 0} onClick={() => setConfirmOpen(true)}>
              <Trash2 className="h-4 w-4" aria-hidden />
              {t('cleanup.deleteSelected', { count: chosen.size })}
            </Button>
          </div>
        </>
      )}

      <AlertDialog
        open={confirmOpen}
        onOpenChange={(open) => !deleting && setConfirmOpen(open)}
        title={t('cleanup.confirmTitle')}
        description={t('cleanup.confirmMessage', { count: chosen.size })}
        cancelLabel={t('cleanup.cancel')}
        confirmLabel={
          <>
            {deleting ? <Spinner /> : <Trash2 className="h-4 w-4" aria-hidden />}
            {t('cleanup.confirm')}
          </>
        }
        busy={deleting}
        onConfirm={remove}
      />
    </div>
  );
}
