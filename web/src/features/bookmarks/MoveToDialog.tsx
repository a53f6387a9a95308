import { Folder } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useOnChange } from '@/components/useOnChange';
import { moveBookmark } from '@/api';
import { mergeClassNames } from '@/platform/classNames';
import { trackEvent } from '@/platform/analytics';
import { useSettingsStore } from '@/stores/settings';
import { useSpaceStore } from '@/stores/space';
import { Button, Dialog } from '@/components';
import { DialogButtons, ErrorText, errorMessage } from '@/components/dialogParts';
import { useSidebarStore } from '@/stores/sidebar';
import { folderRowKeys, withoutFolders, type FolderNode } from './tree';
import { ExpandChevron } from './ExpandChevron';
import { endBatchAction, useBookmarkViewStore } from '@/stores/bookmarkView';

export function MoveToDialog() {
  const { t } = useTranslation('bookmarks');
  const dialog = useBookmarkViewStore((s) => s.folderPickerDialog);
  const close = useBookmarkViewStore((s) => s.closeFolderPicker);
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const triggerRefresh = useSettingsStore((s) => s.triggerBookmarkRefresh);
  const loadFolders = useSidebarStore((s) => s.loadFolders);
  const tree = useSidebarStore((s) => (s.spaceId === spaceId ? s.folders : null));
  const [target, setTarget] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [moving, setMoving] = useState(false);

  useOnChange(dialog.open && spaceId ? spaceId : null, (opened) => {
    if (opened === null) return;
    setTarget(null);
    setError(null);
  });
  useEffect(() => {
    if (!dialog.open || !spaceId) return;
    // The folders as they stand now; the list shown meanwhile is the last one loaded.
    void loadFolders(spaceId);
  }, [dialog.open, spaceId, loadFolders]);

  // The moved items themselves are left out, and with them everything below a moved folder.
  const folders = useMemo(() => withoutFolders(tree ?? [], new Set(dialog.bookmarkIds)), [tree, dialog.bookmarkIds]);

  const move = async () => {
    if (!spaceId) return setError(t('common:error.operationFailed'));
    setMoving(true);
    setError(null);
    try {
      await Promise.all(dialog.bookmarkIds.map((id) => moveBookmark(id, { newParentId: target ?? '', spaceId })));
      trackEvent('bookmark_moved', { count: dialog.bookmarkIds.length });
      close();
      endBatchAction();
      triggerRefresh();
    } catch (err) {
      setError(errorMessage(err, t('common:error.operationFailed')));
      // Moves that went through stay; show them.
      triggerRefresh();
    } finally {
      setMoving(false);
    }
  };

  const rowBase = 'flex w-full cursor-pointer items-center gap-1.5 rounded py-1.5 pr-2 text-left text-sm';
  const chosen = 'bg-blue-50 text-blue-700 dark:bg-blue-900/40 dark:text-blue-300';

  return (
    <Dialog open={dialog.open} onOpenChange={(o) => !o && close()} title={t('dialog.moveTo.title')} closeLabel={t('common:actions.close')} className="max-w-sm">
      <div className="mt-4 max-h-64 overflow-y-auto rounded-md border border-slate-200 p-1 dark:border-slate-700" role="tree" data-folder-rows="">
        {tree === null ? (
          <div className="px-3 py-2 text-sm text-slate-400">{t('common:status.loading')}</div>
        ) : (
          <>
            <button
              type="button"
              role="treeitem"
              aria-selected={target === null}
              onClick={() => setTarget(null)}
              style={{ paddingLeft: 12 }}
              className={mergeClassNames(rowBase, target === null ? chosen : 'hover:bg-slate-100 dark:hover:bg-slate-800')}
            >
              <Folder className="h-4 w-4 text-yellow-500" />
              {t('dialog.folderPicker.root')}
            </button>
            {folders.map((n) => (
              <PickerRow key={n.id} node={n} level={0} target={target} onChoose={setTarget} rowBase={rowBase} chosen={chosen} />
            ))}
          </>
        )}
      </div>
      <ErrorText text={error} />
      <DialogButtons>
        <Button variant="secondary" disabled={moving} onClick={close}>
          {t('common:actions.cancel')}
        </Button>
        <Button disabled={moving} onClick={move}>
          {moving ? t('common:actions.moving') : t('common:actions.move')}
        </Button>
      </DialogButtons>
    </Dialog>
  );
}

function PickerRow(p: { node: FolderNode; level: number; target: string | null; onChoose: (id: string) => void; rowBase: string; chosen: string }) {
  const [open, setOpen] = useState(false);
  const { node, level } = p;
  const hasChildren = node.children.length > 0;
  return (
    <>
      <div
        role="treeitem"
        aria-selected={p.target === node.id}
        aria-expanded={hasChildren ? open : undefined}
        tabIndex={0}
        data-folder-row={node.id}
        title={node.title}
        onClick={() => p.onChoose(node.id)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') p.onChoose(node.id);
          else folderRowKeys(e, { id: node.id, parentId: node.parentId, hasChildren, open, setOpen });
        }}
        style={{ paddingLeft: level * 16 + 12 }}
        className={mergeClassNames(p.rowBase, p.target === node.id ? p.chosen : 'hover:bg-slate-100 dark:hover:bg-slate-800')}
      >
        <ExpandChevron show={hasChildren} open={open} label={node.title} onToggle={() => setOpen((o) => !o)} />
        <Folder className="h-4 w-4 shrink-0 text-yellow-500" />
        <span className="truncate">{node.title}</span>
      </div>
      {open && node.children.map((c) => <PickerRow key={c.id} {...p} node={c} level={level + 1} />)}
    </>
  );
}
