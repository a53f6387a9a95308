import { useTranslation } from 'react-i18next';
import { deleteBookmark, deleteBookmarks } from '@/api';
import { AlertDialog } from '@/components';
import { trackEvent } from '@/platform/analytics';
import { useSettingsStore } from '@/stores/settings';
import { WarningTitle, useDeleteAction } from '@/components/dialogParts';
import { endBatchAction, useBookmarkViewStore } from '@/stores/bookmarkView';

export function DeleteConfirmDialog() {
  const { t } = useTranslation('bookmarks');
  const dialog = useBookmarkViewStore((s) => s.deleteDialog);
  const close = useBookmarkViewStore((s) => s.closeDeleteDialog);
  const triggerRefresh = useSettingsStore((s) => s.triggerBookmarkRefresh);
  const { busy, error, run, confirmLabel } = useDeleteAction(dialog.open);
  const items = dialog.bookmarks;
  const n = items.length;
  const folders = items.filter((b) => b.isFolder).length;

  const confirm = async () => {
    if (n === 0) return;
    await run(async () => {
      if (n === 1) await deleteBookmark(items[0].id);
      else await deleteBookmarks(items.map((b) => b.id));
      if (folders > 0) trackEvent('folder_deleted', { count: folders });
      if (n - folders > 0) trackEvent('bookmark_deleted', { count: n - folders });
      close();
      endBatchAction();
      triggerRefresh();
    });
  };

  return (
    <AlertDialog
      open={dialog.open}
      onOpenChange={(o) => !o && !busy && close()}
      title={<WarningTitle>{t('dialog.deleteConfirm.title')}</WarningTitle>}
      description={n === 1 ? t('dialog.deleteConfirm.single', { title: items[0].title }) : t('dialog.deleteConfirm.multiple', { count: n })}
      confirmLabel={confirmLabel}
      cancelLabel={t('common:actions.cancel')}
      onConfirm={confirm}
      busy={busy || n === 0}
      error={error}
    >
      {folders > 0 && (
        <p className="mt-2 text-sm text-red-600 dark:text-red-400">
          {'⚠️ '}
          {n === 1 ? t('dialog.deleteConfirm.folderWarning') : t('dialog.deleteConfirm.folderIncludedWarning')}
        </p>
      )}
    </AlertDialog>
  );
}
