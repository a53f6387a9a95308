import { AlertTriangle } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useOnChange } from '@/components/useOnChange';
import { useTranslation } from 'react-i18next';

export function ErrorText({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p role="alert" className="mt-3 text-sm text-red-600 dark:text-red-400">
      {text}
    </p>
  );
}

// Pinned to the bottom of a dialog's scrolling body, so they stay in view.
export function DialogButtons({ children }: { children: ReactNode }) {
  return <div className="sticky bottom-0 mt-6 flex justify-end gap-2 bg-white pt-2 dark:bg-slate-900">{children}</div>;
}

export function WarningTitle({ children }: { children: ReactNode }) {
  return (
    <span className="flex items-center gap-3">
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-red-100 text-red-600 dark:bg-red-900/40">
        <AlertTriangle className="h-5 w-5" />
      </span>
      {children}
    </span>
  );
}

// The server's message of a failure ({code, message}: an API or command error),
// else the translated fallback: a lost connection shows the fallback, not the
// browser's own English text.
export function errorMessage(err: unknown, fallback: string): string {
  if (err && typeof err === 'object' && 'code' in err && 'message' in err) {
    const m = (err as { message?: unknown }).message;
    if (typeof m === 'string' && m) return m;
  }
  return fallback;
}

// Busy and error state of a delete confirmation: the error clears each time
// the dialog opens, and a failed `action` shows its message in the dialog.
export function useDeleteAction(open: boolean) {
  const { t } = useTranslation('bookmarks');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useOnChange(open, (opened) => {
    if (opened) setError(null);
  });

  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (err) {
      setError(errorMessage(err, t('common:error.deleteFailed')));
    } finally {
      setBusy(false);
    }
  };

  const confirmLabel = busy ? t('common:status.deleting') : t('common:actions.delete');
  return { busy, error, run, confirmLabel };
}
