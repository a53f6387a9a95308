import { toast } from 'sonner';
import i18n from '@/i18n';
import { isOpenableUrl, openExternalUrl } from '@/platform/opener';

// The scheme as written ("javascript:"), for the notice; no scheme: the start of the text.
export function schemeOf(url: string): string {
  const m = /^\s*([a-z][a-z0-9+.-]{0,31}):/i.exec(url);
  return m ? `${m[1].toLowerCase()}:` : url.trim().slice(0, 32);
}

// Opens a stored link; one the app never opens (javascript:, file:, …) gets a
// notice that says why instead of nothing at all.
export function openBookmarkLink(url: string): void {
  if (!isOpenableUrl(url)) {
    toast.error(i18n.t('bookmarks:notice.linkRefused', { scheme: schemeOf(url) }));
    return;
  }
  void openExternalUrl(url);
}

// A folder dropped on itself or below itself is refused with a notice.
export function noticeMoveIntoOwnSubtree(): void {
  toast.error(i18n.t('bookmarks:notice.moveIntoSelf'));
}
