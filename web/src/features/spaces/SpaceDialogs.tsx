import { GripVertical, Pencil, Plus, Trash2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { createSpace, deleteSpace, reorderSpaces, updateSpace, type Space } from '@/api';
import { AlertDialog, Button, Dialog, Tooltip } from '@/components';
import { useOnChange } from '@/components/useOnChange';
import { mergeClassNames } from '@/platform/classNames';
import { trackEvent } from '@/platform/analytics';
import { DEFAULT_SPACE_COLOR, DEFAULT_SPACE_ICON } from '@/platform/colors';
import { useSpaceStore } from '@/stores/space';
import { DialogButtons, ErrorText, WarningTitle, errorMessage } from '@/components/dialogParts';
import { safeColor } from '@/platform/safeColor';
import { SPACE_COLORS, SPACE_ICONS } from './constants';
import { moveToPosition } from './reorder';

export default function SpaceDialogs() {
  return (
    <>
      <SpaceManageDialog />
      <SpaceEditDialog />
      <SpaceDeleteDialog />
    </>
  );
}

export function SpaceEditDialog() {
  const { t } = useTranslation('spaces');
  const open = useSpaceStore((s) => s.editDialogOpen);
  const editing = useSpaceStore((s) => s.editingSpace);
  const [name, setName] = useState('');
  const [icon, setIcon] = useState<string>(DEFAULT_SPACE_ICON);
  const [color, setColor] = useState<string>(DEFAULT_SPACE_COLOR);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // Each opening starts from the space edited (false: a new one).
  useOnChange<Space | false | null>(open ? (editing ?? false) : null, (opened) => {
    if (opened === null) return;
    setName(opened ? opened.name : '');
    setIcon((opened && opened.icon) || DEFAULT_SPACE_ICON);
    setColor((opened && opened.color) || DEFAULT_SPACE_COLOR);
    setError(null);
  });

  const close = () => useSpaceStore.getState().closeEditDialog();

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return setError(t('error.nameRequired'));
    setBusy(true);
    setError(null);
    try {
      const store = useSpaceStore.getState();
      if (editing) {
        const saved = await updateSpace(editing.id, { name: trimmed, icon, color });
        store.updateSpaceInList(editing.id, saved);
        trackEvent('space_updated');
      } else {
        const saved = await createSpace({ name: trimmed, icon, color });
        store.addSpace(saved);
        trackEvent('space_created');
      }
      close();
    } catch (err) {
      setError(errorMessage(err, t('error.failed')));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !o && !busy && close()}
      title={editing ? t('dialog.edit.title') : t('dialog.create.title')}
      closeLabel={t('common:actions.close')}
    >
      <form onSubmit={submit} className="mt-4 space-y-4">
        <div>
          <label htmlFor="space-name" className="mb-1 block text-sm font-medium">
            {t('form.name')} <span className="text-red-500">*</span>
          </label>
          <input
            id="space-name"
            autoFocus
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder={t('form.placeholder.name')}
            className="h-10 w-full rounded-md border border-gray-300 bg-white px-3 text-sm dark:border-slate-600 dark:bg-slate-800"
          />
        </div>
        <div>
          <span className="mb-1 block text-sm font-medium">{t('form.icon')}</span>
          <div className="grid grid-cols-6 gap-2" role="radiogroup" aria-label={t('form.icon')}>
            {SPACE_ICONS.map((i) => (
              <button
                key={i}
                type="button"
                role="radio"
                aria-checked={icon === i}
                aria-label={i}
                onClick={() => setIcon(i)}
                className={mergeClassNames(
                  'rounded-md border py-1.5 text-lg',
                  icon === i ? 'border-blue-500 ring-1 ring-blue-500' : 'border-gray-200 dark:border-slate-700',
                )}
              >
                {i}
              </button>
            ))}
          </div>
        </div>
        <div>
          <span className="mb-1 block text-sm font-medium">{t('form.color')}</span>
          <div className="flex flex-wrap gap-2" role="radiogroup" aria-label={t('form.color')}>
            {SPACE_COLORS.map((c) => (
              <button
                key={c.value}
                type="button"
                role="radio"
                aria-checked={color === c.value}
                title={c.label}
                aria-label={c.label}
                onClick={() => setColor(c.value)}
                className={mergeClassNames('h-7 w-7 rounded-full', color === c.value && 'ring-2 ring-offset-2 ring-gray-400 dark:ring-offset-slate-900')}
                style={{ backgroundColor: c.value }}
              />
            ))}
          </div>
        </div>
        <div>
          <span className="mb-1 block text-sm font-medium">{t('form.preview')}</span>
          <div className="flex items-center gap-2 rounded-md border border-gray-200 p-3 dark:border-slate-700" data-testid="space-preview">
            <span className="text-lg">{icon}</span>
            <span className="truncate font-medium" style={{ color: safeColor(color) ?? DEFAULT_SPACE_COLOR }}>
              {name || t('form.unnamed')}
            </span>
          </div>
        </div>
        <ErrorText text={error} />
        <DialogButtons>
          <Button variant="secondary" disabled={busy} onClick={close}>
            {t('common:actions.cancel')}
          </Button>
          <Button type="submit" disabled={busy}>
            {busy ? t('common:status.processing') : editing ? t('common:actions.save') : t('common:actions.create')}
          </Button>
        </DialogButtons>
      </form>
    </Dialog>
  );
}

export function SpaceManageDialog() {
  const { t } = useTranslation('spaces');
  const open = useSpaceStore((s) => s.manageDialogOpen);
  const spaces = useSpaceStore((s) => s.spaces);
  const [dragged, setDragged] = useState<string | null>(null);
  const [over, setOver] = useState<number | null>(null);

  const drop = (position: number) => {
    const id = dragged;
    setDragged(null);
    setOver(null);
    const next = moveToPosition(spaces, id, position);
    if (!next) return;
    useSpaceStore.getState().reorderSpacesInList(next);
    reorderSpaces(next.map((s) => s.id)).catch((err) => console.error('Failed to reorder spaces:', err));
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => useSpaceStore.getState().setManageDialogOpen(o)}
      title={t('dialog.manage.title')}
      description={t('dialog.manage.description')}
      closeLabel={t('common:actions.close')}
    >
      <ul className="mt-4 max-h-80 space-y-1 overflow-y-auto" data-testid="space-manage-list">
        {spaces.map((s, i) => (
          <li
            key={s.id}
            draggable
            data-testid="space-row"
            onDragStart={(e) => {
              e.dataTransfer.effectAllowed = 'move';
              e.dataTransfer.setData('text/plain', s.id);
              setDragged(s.id);
            }}
            onDragOver={(e) => {
              e.preventDefault();
              if (s.id !== dragged) setOver(i);
            }}
            onDragLeave={() => setOver((o) => (o === i ? null : o))}
            onDragEnd={() => {
              setDragged(null);
              setOver(null);
            }}
            onDrop={(e) => {
              e.preventDefault();
              drop(i);
            }}
            className={mergeClassNames(
              'relative flex items-center gap-2 overflow-hidden rounded-md border py-2 pl-3 pr-2 text-sm',
              over === i ? 'border-blue-500' : 'border-gray-200 dark:border-slate-700',
              dragged === s.id && 'opacity-50',
            )}
          >
            <span aria-hidden className="absolute inset-y-0 left-0 w-[3px]" style={{ backgroundColor: safeColor(s.color) ?? DEFAULT_SPACE_COLOR }} />
            <GripVertical className="h-4 w-4 shrink-0 cursor-grab text-gray-400" />
            <span>{s.icon || '📁'}</span>
            <span className="min-w-0 flex-1 truncate">{s.name}</span>
            {s.isDefault && (
              <span className="rounded bg-blue-100 px-1.5 text-xs text-blue-700 dark:bg-blue-900/40 dark:text-blue-300">{t('badge.default')}</span>
            )}
            <Tooltip content={t('actions.edit')}>
              <button
                type="button"
                aria-label={t('actions.edit')}
                onClick={() => useSpaceStore.getState().openEditDialog(s)}
                className="rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-slate-700"
              >
                <Pencil className="h-4 w-4" />
              </button>
            </Tooltip>
            {!s.isDefault && (
              <Tooltip content={t('actions.delete')}>
                <button
                  type="button"
                  aria-label={t('actions.delete')}
                  onClick={() => useSpaceStore.getState().openDeleteDialog(s)}
                  className="rounded p-1 text-red-500 hover:bg-red-50 dark:hover:bg-slate-700"
                >
                  <Trash2 className="h-4 w-4" />
                </button>
              </Tooltip>
            )}
          </li>
        ))}
      </ul>
      <Button variant="secondary" className="mt-3 w-full justify-center" onClick={() => useSpaceStore.getState().openEditDialog()}>
        <Plus className="h-4 w-4" />
        {t('selector.createSpace')}
      </Button>
    </Dialog>
  );
}

export function SpaceDeleteDialog() {
  const { t } = useTranslation('spaces');
  const open = useSpaceStore((s) => s.deleteDialogOpen);
  const space = useSpaceStore((s) => s.deletingSpace);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useOnChange(open, (opened) => {
    if (opened) setError(null);
  });

  if (!space) return null;
  const close = () => useSpaceStore.getState().closeDeleteDialog();

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await deleteSpace(space.id);
      useSpaceStore.getState().removeSpaceFromList(space.id);
      trackEvent('space_deleted');
      close();
    } catch (err) {
      console.error('Failed to delete space:', err);
      // Shown in the dialog, which stays open.
      setError(errorMessage(err, t('error.failed')));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AlertDialog
      open={open}
      onOpenChange={(o) => !o && !busy && close()}
      title={<WarningTitle>{t('dialog.delete.title')}</WarningTitle>}
      confirmLabel={t('dialog.delete.confirmButton')}
      cancelLabel={t('common:actions.cancel')}
      onConfirm={confirm}
      busy={busy}
      error={error}
    >
      <p className="mt-2 text-sm text-gray-700 dark:text-gray-300">
        {t('dialog.delete.confirm', { name: space.name })}
        <br />
        <span className="text-red-600 dark:text-red-400">{t('dialog.delete.warning')}</span>
      </p>
    </AlertDialog>
  );
}
