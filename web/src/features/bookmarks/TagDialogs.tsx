import { Tag as TagIcon } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { AlertDialog, Button, Dialog } from '@/components';
import { useOnChange } from '@/components/useOnChange';
import { trackEvent } from '@/platform/analytics';
import { DialogButtons, ErrorText, WarningTitle, errorMessage, useDeleteAction } from '@/components/dialogParts';

interface RenameTagDialogProps {
  open: boolean;
  tagName: string;
  onClose: () => void;
  onConfirm: (oldName: string, newName: string) => Promise<void>;
}

// Fixed Chinese texts in both interface languages.
export function RenameTagDialog({ open, tagName, onClose, onConfirm }: RenameTagDialogProps) {
  const [name, setName] = useState(tagName);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // Each opening starts from the tag's current name.
  useOnChange(open ? tagName : null, (opened) => {
    if (opened === null) return;
    setName(opened);
    setError(null);
  });

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    const next = name.trim();
    if (!next) return setError('标签名称不能为空');
    if (next === tagName) return onClose();
    setBusy(true);
    setError(null);
    try {
      await onConfirm(tagName, next);
      trackEvent('tag_renamed');
      onClose();
    } catch (err) {
      const msg = errorMessage(err, '');
      setError(msg.includes('已存在') ? '标签名称已存在' : msg || '重命名失败');
    } finally {
      setBusy(false);
    }
  };

  const title = (
    <span className="flex items-center gap-3">
      <span className="flex h-9 w-9 items-center justify-center rounded-full bg-blue-100 text-blue-600 dark:bg-blue-900/40">
        <TagIcon className="h-5 w-5" />
      </span>
      重命名标签
    </span>
  );

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()} title={title} closeLabel="关闭" className="max-w-sm">
      <form onSubmit={submit} className="mt-4">
        <label className="mb-1 block text-sm font-medium" htmlFor="rename-tag-input">
          新名称
        </label>
        <input
          id="rename-tag-input"
          autoFocus
          value={name}
          onChange={(e) => {
            setName(e.target.value);
            // The message was about the name as it was; a new name starts clean.
            if (e.target.value.trim()) setError(null);
          }}
          placeholder="输入新的标签名称"
          className="h-10 w-full rounded-md border border-gray-300 bg-white px-3 text-sm dark:border-slate-600 dark:bg-slate-800"
        />
        <ErrorText text={error} />
        <DialogButtons>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            取消
          </Button>
          <Button type="submit" disabled={busy}>
            {busy ? '处理中...' : '确定'}
          </Button>
        </DialogButtons>
      </form>
    </Dialog>
  );
}

interface DeleteTagDialogProps {
  open: boolean;
  tagName: string;
  bookmarkCount: number;
  onClose: () => void;
  onConfirm: (name: string) => Promise<void>;
}

export function DeleteTagDialog({ open, tagName, bookmarkCount, onClose, onConfirm }: DeleteTagDialogProps) {
  const { t } = useTranslation('bookmarks');
  const { busy, error, run, confirmLabel } = useDeleteAction(open);

  const confirm = () =>
    run(async () => {
      await onConfirm(tagName);
      trackEvent('tag_deleted');
      onClose();
    });

  return (
    <AlertDialog
      open={open}
      onOpenChange={(o) => !o && !busy && onClose()}
      title={<WarningTitle>{t('dialog.deleteTag.title')}</WarningTitle>}
      description={t('dialog.deleteTag.confirm', { name: tagName })}
      confirmLabel={confirmLabel}
      cancelLabel={t('common:actions.cancel')}
      onConfirm={confirm}
      busy={busy}
      error={error}
    >
      {bookmarkCount > 0 && (
        <p className="mt-2 text-sm text-amber-600 dark:text-amber-400">{t('dialog.deleteTag.linkedBookmarks', { count: bookmarkCount })}</p>
      )}
    </AlertDialog>
  );
}
