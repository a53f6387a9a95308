import { Folder, Link, Loader2, Sparkles } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { createBookmark, generateTitle, moveBookmark, suggestTags, updateBookmark } from '@/api';
import { mergeClassNames } from '@/platform/classNames';
import { trackEvent } from '@/platform/analytics';
import { useSettingsStore } from '@/stores/settings';
import { useSpaceStore } from '@/stores/space';
import { Button, Dialog, Tooltip } from '@/components';
import { isAiConfigured, useAiConfigStore } from '@/stores/aiConfig';
import { DialogButtons, ErrorText, errorMessage } from '@/components/dialogParts';
import { FolderSelect } from './FolderSelect';
import { TagInput } from './TagInput';
import { mergeSuggestedTags } from './tagInputLogic';
import { useBookmarkViewStore, type AddEditDialogState } from '@/stores/bookmarkView';
import type { Bookmark } from '@/api/types';

interface Form {
  title: string;
  url: string;
  description: string;
  tags: string[];
  parentId: string | null;
}

const field = 'w-full rounded-md border border-slate-300 bg-white px-3 py-2 text-sm dark:border-slate-600 dark:bg-slate-800';
// An AI button that is off (no AI set up, nothing to ask about) lets the
// pointer through to its wrapper, whose tip says why.
const aiButton =
  'flex shrink-0 items-center justify-center rounded-md border border-slate-300 p-2 text-violet-600 hover:bg-violet-50 disabled:pointer-events-none disabled:opacity-40 dark:border-slate-600 dark:hover:bg-slate-800';

// The dialog shell: the form inside is mounted afresh at each opening, so
// nothing of an earlier opening (its fields, a pending AI answer, a spinner)
// reaches the next one.
export function AddEditBookmarkDialog() {
  const { t } = useTranslation('bookmarks');
  const dialog = useBookmarkViewStore((s) => s.addEditDialog);
  const close = useBookmarkViewStore((s) => s.closeAddEditDialog);
  const editing = dialog.mode === 'edit' ? dialog.editingBookmark : null;
  const heading = editing ? t('dialog.editBookmark') : dialog.type === 'bookmark' ? t('dialog.addBookmark') : t('dialog.addFolder');
  return (
    <Dialog
      open={dialog.open}
      onOpenChange={(o) => !o && close()}
      title={heading}
      closeLabel={t('common:actions.close')}
      className="max-w-lg"
      initialFocus="#bookmark-title"
    >
      {dialog.open && <BookmarkForm dialog={dialog} editing={editing} close={close} />}
    </Dialog>
  );
}

function initialForm(dialog: AddEditDialogState, editing: Bookmark | null): Form {
  if (!editing) return { title: '', url: '', description: '', tags: [], parentId: dialog.parentFolderId };
  return {
    title: editing.title,
    url: editing.url ?? '',
    description: editing.description ?? '',
    tags: (editing.tags ?? []).map((tag) => tag.name),
    parentId: editing.parentId ?? null,
  };
}

function BookmarkForm({ dialog, editing, close }: { dialog: AddEditDialogState; editing: Bookmark | null; close: () => void }) {
  const { t, i18n } = useTranslation('bookmarks');
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const triggerRefresh = useSettingsStore((s) => s.triggerBookmarkRefresh);
  const [form, setForm] = useState<Form>(() => initialForm(dialog, editing));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A neutral word about an AI answer that changed nothing.
  const [notice, setNotice] = useState<string | null>(null);
  // A check of one field; it goes as soon as that field is filled in.
  const [fieldError, setFieldError] = useState<{ field: 'title' | 'url'; text: string } | null>(null);
  // The URL each AI request was asked for: its answer applies, and its spinner
  // shows, only while the URL is still the same.
  const [titleAskedFor, setTitleAskedFor] = useState<string | null>(null);
  const [tagsAskedFor, setTagsAskedFor] = useState<string | null>(null);
  // A folder is never offered as a target inside itself: the picker leaves
  // it out with everything below it.
  const excluded = editing?.isFolder ? [editing.id] : [];

  useEffect(() => {
    void useAiConfigStore.getState().loadConfig();
  }, []);

  const set = <K extends keyof Form>(k: K, v: Form[K]) => {
    setForm((f) => ({ ...f, [k]: v }));
    if (fieldError?.field === k && typeof v === 'string' && v.trim()) setFieldError(null);
  };
  // The kind being added lives in the store, where the dialog's heading reads it.
  const type = dialog.type;
  const setType = useBookmarkViewStore((s) => s.setAddEditType);
  const isBookmark = type === 'bookmark';
  const url = form.url.trim();
  const aiTitleBusy = titleAskedFor !== null && titleAskedFor === url;
  const aiTagsBusy = tagsAskedFor !== null && tagsAskedFor === url;

  const failed = t('common:error.operationFailed');
  const aiConfig = useAiConfigStore((s) => s.config);
  // Unknown until the settings have loaded: the buttons stay usable then.
  const aiMissing = aiConfig !== null && !isAiConfigured(aiConfig);
  const aiTip = (action: string) => (aiMissing ? t('ai:config.unavailableHint', { action }) : action);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    setFieldError(null);
    if (!form.title.trim()) return setFieldError({ field: 'title', text: t('common:validation.titleRequired') });
    if (isBookmark && !form.url.trim()) return setFieldError({ field: 'url', text: t('common:validation.urlRequired') });
    // Without a space nothing can be stored: say so instead of closing as if it had worked.
    if (!spaceId) return setError(failed);
    setSaving(true);
    setError(null);
    try {
      if (!editing) {
        await createBookmark(spaceId, {
          title: form.title.trim(),
          url: isBookmark ? form.url.trim() : null,
          description: form.description.trim() || null,
          tags: form.tags,
          parentId: form.parentId,
          isFolder: !isBookmark,
        });
        if (isBookmark) trackEvent('bookmark_created', { tagCount: form.tags.length });
        else trackEvent('folder_created');
      } else {
        await updateBookmark(editing.id, {
          title: form.title.trim(),
          url: isBookmark ? form.url.trim() : null,
          // An emptied description goes out as "" so the stored one is cleared.
          description: form.description.trim(),
          tags: form.tags,
        });
        if (form.parentId !== (editing.parentId ?? null)) {
          await moveBookmark(editing.id, { newParentId: form.parentId ?? '', spaceId });
        }
      }
      close();
      triggerRefresh();
    } catch (err) {
      setError(errorMessage(err, failed));
    } finally {
      setSaving(false);
    }
  };

  const aiTitle = async () => {
    if (!url) return;
    const asked = url;
    setTitleAskedFor(asked);
    setError(null);
    setNotice(null);
    try {
      const title = (await generateTitle(form.url, form.title)).trim();
      // No suggestion leaves the user's own title as it is.
      if (!title) setNotice(t('ai:title.noSuggestion'));
      else setForm((f) => (f.url.trim() === asked ? { ...f, title } : f));
      trackEvent('ai_title_generated');
    } catch (err) {
      setError(errorMessage(err, failed));
    } finally {
      setTitleAskedFor((now) => (now === asked ? null : now));
    }
  };

  const aiTags = async () => {
    if (!form.title.trim() && !url) return;
    const asked = url;
    setTagsAskedFor(asked);
    setError(null);
    setNotice(null);
    try {
      const names = await suggestTags({
        title: form.title,
        url: form.url,
        ...(form.description ? { description: form.description } : {}),
        ...(spaceId ? { spaceId } : {}),
        locale: i18n.language?.startsWith('zh') ? 'zh' : 'en',
      });
      setForm((f) => (f.url.trim() === asked ? { ...f, tags: mergeSuggestedTags(f.tags, names) } : f));
      trackEvent('ai_tag_suggested', { suggestedCount: names.length });
    } catch (err) {
      setError(errorMessage(err, failed));
    } finally {
      setTagsAskedFor((now) => (now === asked ? null : now));
    }
  };

  return (
    <form onSubmit={submit} className="mt-4 space-y-4">
      {!editing && (
        <div className="grid grid-cols-2 gap-2">
          {(['bookmark', 'folder'] as const).map((kind) => (
            <button
              key={kind}
              type="button"
              aria-pressed={kind === type}
              onClick={() => setType(kind)}
              className={mergeClassNames(
                'flex items-center justify-center gap-2 rounded-md border px-3 py-2 text-sm',
                kind === type
                  ? 'border-blue-500 bg-blue-50 text-blue-700 dark:bg-blue-900/40 dark:text-blue-300'
                  : 'border-slate-300 text-slate-600 dark:border-slate-600 dark:text-slate-300',
              )}
            >
              {kind === 'bookmark' ? <Link className="h-4 w-4" /> : <Folder className="h-4 w-4" />}
              {kind === 'bookmark' ? t('form.bookmark') : t('form.folder')}
            </button>
          ))}
        </div>
      )}
      <div>
        <label htmlFor="bookmark-title" className="mb-1 block text-sm font-medium">
          {t('form.title')} <span className="text-red-500">*</span>
        </label>
        <div className="flex gap-2">
          <input
            id="bookmark-title"
            value={form.title}
            onChange={(e) => set('title', e.target.value)}
            placeholder={t('form.placeholder.title')}
            className={field}
          />
          {isBookmark && (
            <Tooltip content={aiTip(t('ai:title.generate'))}>
              <span className="flex">
                <button
                  type="button"
                  className={aiButton}
                  disabled={aiMissing || !form.url.trim() || aiTitleBusy}
                  onClick={aiTitle}
                  aria-label={aiTip(t('ai:title.generate'))}
                >
                  {aiTitleBusy ? <Loader2 className="h-4 w-4 animate-spin" /> : <Sparkles className="h-4 w-4" />}
                </button>
              </span>
            </Tooltip>
          )}
        </div>
      </div>
      {isBookmark && (
        <div>
          <label htmlFor="bookmark-url" className="mb-1 block text-sm font-medium">
            URL <span className="text-red-500">*</span>
          </label>
          <input
            id="bookmark-url"
            type="url"
            value={form.url}
            onChange={(e) => set('url', e.target.value)}
            placeholder="https://example.com"
            className={field}
          />
        </div>
      )}
      <div>
        <label htmlFor="bookmark-description" className="mb-1 block text-sm font-medium">
          {t('form.description')}
        </label>
        <textarea
          id="bookmark-description"
          rows={2}
          value={form.description}
          onChange={(e) => set('description', e.target.value)}
          placeholder={t('form.placeholder.description')}
          className={mergeClassNames(field, 'resize-none')}
        />
      </div>
      <div>
        <div className="mb-1 flex items-center justify-between">
          <span className="text-sm font-medium">{t('form.tags')}</span>
          {isBookmark && (
            <Tooltip content={aiTip(t('ai:tags.suggest'))}>
              <span className="flex">
                <button
                  type="button"
                  className="flex items-center rounded p-1 text-violet-600 hover:bg-violet-50 disabled:pointer-events-none disabled:opacity-40 dark:hover:bg-slate-800"
                  disabled={aiMissing || (!form.title.trim() && !form.url.trim()) || aiTagsBusy}
                  onClick={aiTags}
                  aria-label={aiTip(t('ai:tags.suggest'))}
                >
                  {aiTagsBusy ? <Loader2 className="h-4 w-4 animate-spin" /> : <Sparkles className="h-4 w-4" />}
                </button>
              </span>
            </Tooltip>
          )}
        </div>
        <TagInput value={form.tags} onChange={(tags) => set('tags', tags)} placeholder={t('form.placeholder.tags')} disabled={saving} />
      </div>
      <FolderSelect value={form.parentId} onChange={(id) => set('parentId', id)} excludeIds={excluded} />
      <ErrorText text={fieldError?.text ?? error} />
      {notice && !error && !fieldError && (
        <p role="status" className="mt-3 text-sm text-slate-600 dark:text-slate-400">
          {notice}
        </p>
      )}
      <DialogButtons>
        <Button variant="secondary" disabled={saving} onClick={close}>
          {t('common:actions.cancel')}
        </Button>
        <Button type="submit" disabled={saving}>
          {saving ? t('common:status.processing') : editing ? t('common:actions.save') : t('common:actions.add')}
        </Button>
      </DialogButtons>
    </form>
  );
}
