import * as RadixAlert from '@radix-ui/react-alert-dialog';
import type { ReactNode } from 'react';
import { Button } from './Button';
import { dialogHeight } from './Dialog';

export interface AlertDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  confirmLabel: ReactNode;
  cancelLabel: ReactNode;
  onConfirm: () => void;
  // Disables both buttons while the confirmed step runs.
  busy?: boolean;
  destructive?: boolean;
  // An error of the confirmed step, shown inside the dialog.
  error?: ReactNode;
  children?: ReactNode;
}

// A confirmation: role "alertdialog"; the confirm button does not close it,
// so the caller can keep it open to show a failure.
export function AlertDialog({
  open,
  onOpenChange,
  title,
  description,
  confirmLabel,
  cancelLabel,
  onConfirm,
  busy,
  destructive = true,
  error,
  children,
}: AlertDialogProps) {
  return (
    <RadixAlert.Root open={open} onOpenChange={onOpenChange}>
      <RadixAlert.Portal>
        <RadixAlert.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <RadixAlert.Content
          className={`fixed left-1/2 top-1/2 z-50 flex w-[90vw] max-w-md -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl bg-white p-6 shadow-xl focus:outline-none dark:bg-slate-900 dark:text-gray-100 ${dialogHeight}`}
        >
          <RadixAlert.Title className="shrink-0 text-lg font-semibold">{title}</RadixAlert.Title>
          <div className="min-h-0 flex-1 overflow-y-auto">
            <RadixAlert.Description className={description ? 'mt-2 text-sm text-gray-600 dark:text-gray-300' : 'sr-only'}>
              {description ?? title}
            </RadixAlert.Description>
            {children}
            {error ? (
              <p role="alert" className="mt-3 rounded-md bg-red-50 p-2 text-sm text-red-700 dark:bg-red-900/30 dark:text-red-300">
                {error}
              </p>
            ) : null}
          </div>
          <div className="mt-6 flex shrink-0 justify-end gap-2">
            <RadixAlert.Cancel asChild>
              <Button variant="secondary" disabled={busy}>
                {cancelLabel}
              </Button>
            </RadixAlert.Cancel>
            <Button variant={destructive ? 'danger' : 'primary'} disabled={busy} onClick={onConfirm}>
              {confirmLabel}
            </Button>
          </div>
        </RadixAlert.Content>
      </RadixAlert.Portal>
    </RadixAlert.Root>
  );
}
