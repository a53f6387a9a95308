import * as RadixTooltip from '@radix-ui/react-tooltip';
import { useRef, useState, type ReactNode } from 'react';

export const TooltipProvider = RadixTooltip.Provider;

// Shows `content` beside its child on hover and on keyboard focus. An
// icon-only child also needs an aria-label with the same text. A press on
// the child hides the tip until the pointer leaves it, so it never stays over
// the menu or dialog the press opened, nor comes back when focus returns to
// the child as that closes.
export function Tooltip({ content, children, side = 'bottom' }: { content: ReactNode; children: ReactNode; side?: 'top' | 'right' | 'bottom' | 'left' }) {
  const [open, setOpen] = useState(false);
  const pressed = useRef(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const change = (next: boolean) => {
    if (next && pressed.current) return;
    // Focus given back by a closing menu or dialog is no reason to show the tip.
    const el = trigger.current;
    if (next && el && document.activeElement === el && !el.matches(':focus-visible, :hover')) return;
    setOpen(next);
  };
  // No content: the child alone.
  if (content === null || content === undefined) return <>{children}</>;
  // Its own provider: a control with a tip works wherever it is rendered.
  return (
    <RadixTooltip.Provider delayDuration={300}>
      <RadixTooltip.Root open={open} onOpenChange={change}>
        <RadixTooltip.Trigger
          ref={trigger}
          asChild
          onPointerDown={() => {
            pressed.current = true;
            setOpen(false);
          }}
          onPointerLeave={() => {
            pressed.current = false;
          }}
        >
          {children}
        </RadixTooltip.Trigger>
        <RadixTooltip.Portal>
          <RadixTooltip.Content
            side={side}
            sideOffset={6}
            hideWhenDetached
            className="z-50 rounded-md bg-gray-900 px-2 py-1 text-xs text-white shadow data-[state=closed]:hidden dark:bg-slate-700"
          >
            {content}
          </RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
}
