import { cloneElement, useState, type MouseEvent, type ReactElement, type ReactNode } from 'react';
import { Menu, MenuContent, MenuTrigger } from '@/components/Menu';

export interface PointerPoint {
  x: number;
  y: number;
}

// A menu opened at the pointer: its trigger is an invisible point where the click was.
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
    <Menu open={at !== null} onOpenChange={(o) => !o && onClose()} modal={false}>
      <MenuTrigger asChild>
        <span aria-hidden style={{ position: 'fixed', left: at?.x ?? 0, top: at?.y ?? 0, width: 0, height: 0 }} />
      </MenuTrigger>
      <MenuContent align="start" sideOffset={2} minWidth={minWidth}>
        {content}
      </MenuContent>
    </Menu>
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
