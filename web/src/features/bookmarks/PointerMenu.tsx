import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { cloneElement, useState, type MouseEvent, type ReactElement, type ReactNode } from 'react';

export interface PointerPoint {
  x: number;
  y: number;
}

// A menu opened at the pointer, built on the dropdown primitive.
export function PointerMenuAt({
  at,
  onClose,
  content,
  minWidth = 160,
}: {
  at: PointerPoint | null;
  onClose: () => void;
  content: ReactNode;
  minWidth?: number;
}) {
  return (
    <DropdownMenu.Root open={at !== null} onOpenChange={(o) => !o && onClose()} modal={false}>
      <DropdownMenu.Trigger asChild>
        <span aria-hidden style={{ position: 'fixed', left: at?.x ?? 0, top: at?.y ?? 0, width: 0, height: 0 }} />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="start"
          sideOffset={2}
          style={{ minWidth }}
          className="z-50 rounded-md border border-slate-200 bg-white p-1 text-sm shadow-lg dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100"
        >
          {content}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export type MenuTarget = ReactElement<{ onContextMenu?: (e: MouseEvent) => void }>;

interface PointerMenuProps {
  children: MenuTarget;
  content: ReactNode;
  minWidth?: number;
}

// Wraps one element so that its right click opens the menu.
export function PointerMenu({ children, content, minWidth }: PointerMenuProps) {
  const [at, setAt] = useState<PointerPoint | null>(null);
  const trigger = cloneElement(children, {
    onContextMenu: (e: MouseEvent) => {
      children.props.onContextMenu?.(e);
      e.preventDefault();
      e.stopPropagation();
      setAt({ x: e.clientX, y: e.clientY });
    },
  });
  return (
    <>
      {trigger}
      <PointerMenuAt at={at} onClose={() => setAt(null)} content={content} minWidth={minWidth} />
    </>
  );
}

export const menuItemClass =
  'flex cursor-pointer select-none items-center gap-2 rounded px-2 py-1.5 outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800';
export const menuSeparatorClass = 'my-1 h-px bg-slate-200 dark:bg-slate-700';
