import { invoke, isDesktop } from './bridge';

const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function isOpenableUrl(url: string): boolean {
  return OPENABLE.test(url.trim());
}

function openInNewWindow(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

// Opens an outside link with the system's handler (desktop) or in a new tab
// (browser). Only http, https, mailto and tel links are opened: a stored
// "javascript:" or "file:" address never runs or loads. Never fails.
export async function openExternalUrl(url: string): Promise<void> {
  if (!isOpenableUrl(url)) {
    console.warn('Refused to open a link that is not http, https, mailto or tel:', url);
    return;
  }
  if (!isDesktop()) {
    openInNewWindow(url);
    return;
  }
  try {
    const { shellOpen } = await import('./shellOpen');
    await shellOpen(url);
  } catch {
    openInNewWindow(url);
  }
}

// In the window, a link that would open a new window goes to the system's
// handler instead: target "_blank" through the shell service, a click with
// Ctrl or Shift through the link opener. Other links stay in the page.
export function handleOutsideLinks(doc: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const anchor = (event.target as Element | null)?.closest?.('a[href]') as HTMLAnchorElement | null;
    if (!anchor) return;
    const href = anchor.getAttribute('href') ?? '';
    if (!isOpenableUrl(href)) return;
    if (event.ctrlKey || event.shiftKey) {
      event.preventDefault();
      invoke('plugin:opener|open_url', { url: href }).catch((error) => console.warn('Failed to open link:', error));
    } else if (anchor.target === '_blank') {
      event.preventDefault();
      void openExternalUrl(href);
    }
  };
  doc.addEventListener('click', onClick);
  return () => doc.removeEventListener('click', onClick);
}
