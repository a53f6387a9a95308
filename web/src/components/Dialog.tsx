import * as RadixDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { mergeClassNames } from '@/platform/classNames';

export const DialogTitle = RadixDialog.Title;

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  children: ReactNode;
  className?: string;
  // While false, Escape and clicks outside do nothing and there is no close button.
  dismissible?: boolean;
  showClose?: boolean;
  closeLabel?: string;
  closeClassName?: string;
  // A selector of the element that takes focus when the dialog opens (else its first control).
  initialFocus?: string;
}

// Short windows scroll a dialog's body; its title and buttons stay in view.
export const dialogHeight = 'max-h-[calc(100vh-2rem)]';

// A modal panel centred over a dimmed page; the children hold a DialogTitle.
export function DialogFrame({
  open,
  onClose,
  children,
  className,
  dismissible = true,
  showClose = true,
  closeLabel = 'Close',
  closeClassName,
  initialFocus,
}: DialogFrameProps) {
  const block = (event: Event) => {
    if (!dismissible) event.preventDefault();
  };
  const focusInitial = (event: Event) => {
    if (!initialFocus) return;
    const target = (event.currentTarget as HTMLElement | null)?.querySelector<HTMLElement>(initialFocus);
    if (!target) return;
    event.preventDefault();
    target.focus();
  };
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => !next && dismissible && onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <RadixDialog.Content
          onOpenAutoFocus={focusInitial}
          onEscapeKeyDown={block}
          onPointerDownOutside={block}
          onInteractOutside={block}
          aria-describedby={undefined}
          className={mergeClassNames(
            'fixed left-1/2 top-1/2 z-50 flex w-[90vw] max-w-md -translate-x-1/2 flex-col overflow-y-auto -translate-y-1/2 rounded-xl bg-white shadow-xl focus:outline-none dark:bg-slate-900 dark:text-gray-100',
            dialogHeight,
            className,
          )}
        >
          {children}
          {dismissible && showClose && (
            <RadixDialog.Close
              aria-label={closeLabel}
              className={mergeClassNames(
                'absolute right-3 top-3 rounded-md p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600 dark:hover:bg-slate-800',
                closeClassName,
              )}
            >
              <X className="h-4 w-4" />
            </RadixDialog.Close>
          )}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

export interface DialogProps extends Omit<DialogFrameProps, 'children' | 'onClose'> {
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  hideTitle?: boolean;
}

// A dialog with a title, an optional description and its content; the
// content scrolls when the window is too short for it.
export function Dialog({ onOpenChange, title, description, children, className, hideTitle, ...frame }: DialogProps) {
  return (
    <DialogFrame {...frame} onClose={() => onOpenChange(false)} className={mergeClassNames('py-6', className)}>
      <RadixDialog.Title className={hideTitle ? 'sr-only' : 'shrink-0 px-6 pr-10 text-lg font-semibold'}>{title}</RadixDialog.Title>
      {description ? (
        <RadixDialog.Description className="mt-1 shrink-0 px-6 text-sm text-gray-500 dark:text-gray-400">{description}</RadixDialog.Description>
      ) : null}
      <div className="min-h-0 flex-1 overflow-y-auto px-6">{children}</div>
    </DialogFrame>
  );
}
