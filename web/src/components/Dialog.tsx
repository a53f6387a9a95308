import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { mergeClassNames } from "@/platform/classNames";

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
}

// A modal panel centred over a dimmed page; the children hold a DialogTitle.
export function DialogFrame({ open, onClose, children, className, dismissible = true, showClose = true, closeLabel = "Close", closeClassName }: DialogFrameProps) {
  const block = (event: Event) => {
    if (!dismissible) event.preventDefault();
  };
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => !next && dismissible && onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <RadixDialog.Content
          onEscapeKeyDown={block}
          onPointerDownOutside={block}
          onInteractOutside={block}
          aria-describedby={undefined}
          className={mergeClassNames(
            "fixed left-1/2 top-1/2 z-50 w-[90vw] max-w-md -translate-x-1/2 -translate-y-1/2 rounded-xl bg-white shadow-xl focus:outline-none dark:bg-slate-900 dark:text-gray-100",
            className,
          )}
        >
          {children}
          {dismissible && showClose && (
            <RadixDialog.Close
              aria-label={closeLabel}
              className={mergeClassNames(
                "absolute right-3 top-3 rounded-md p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600 dark:hover:bg-slate-800",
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

export interface DialogProps extends Omit<DialogFrameProps, "children" | "onClose"> {
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  hideTitle?: boolean;
}

// A dialog with a title, an optional description and its content.
export function Dialog({ onOpenChange, title, description, children, className, hideTitle, ...frame }: DialogProps) {
  return (
    <DialogFrame {...frame} onClose={() => onOpenChange(false)} className={mergeClassNames("p-6", className)}>
      <RadixDialog.Title className={hideTitle ? "sr-only" : "text-lg font-semibold"}>{title}</RadixDialog.Title>
      {description ? <RadixDialog.Description className="mt-1 text-sm text-gray-500 dark:text-gray-400">{description}</RadixDialog.Description> : null}
      {children}
    </DialogFrame>
  );
}
