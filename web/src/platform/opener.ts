import { invoke, isDesktop } from "./bridge";

const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function isOpenableUrl(url: string): boolean {
  return OPENABLE.test(url.trim());
}

function openInNewWindow(url: string): void {
  window.open(url, "_blank", "noopener,noreferrer");
}

// Opens an outside link with the system's handler (desktop) or in a new tab
// (browser). Only http, https, mailto and tel links are opened: a stored
// "javascript:" or "file:" address never runs or loads. Never fails.
export async function openExternalUrl(url: string): Promise<void> {
  if (!isOpenableUrl(url)) {
    console.warn("Refused to open a link that is not http, https, mailto or tel:", url);
    return;
  }
  if (!isDesktop()) {
    openInNewWindow(url);
    return;
  }
  try {
    await invoke("plugin:shell|open", { path: url });
  } catch {
    openInNewWindow(url);
  }
}
