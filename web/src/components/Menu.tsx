import * as RadixMenu from '@radix-ui/react-dropdown-menu';
import { createContext, useContext, type ComponentPropsWithoutRef, type CSSProperties } from 'react';
import { mergeClassNames } from '@/platform/classNames';

// The two looks of the app's menus: `list` beside the bookmarks (slate, compact
// rows) and `chrome` in the sidebar and header (grey, like the frame around them).
export type MenuLook = 'list' | 'chrome';

const looks: Record<MenuLook, { content: string; item: string; separator: string }> = {
  list: {
    content: 'z-50 rounded-md border border-slate-200 bg-white p-1 text-sm shadow-lg dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100',
    item: 'flex cursor-pointer select-none items-center gap-2 rounded px-2 py-1.5 outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800',
    separator: 'my-1 h-px bg-slate-200 dark:bg-slate-700',
  },
  chrome: {
    content: 'z-50 rounded-lg border border-gray-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-800 dark:text-gray-100',
    item: 'flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-gray-100 dark:data-[highlighted]:bg-slate-700',
    separator: 'my-1 h-px bg-gray-200 dark:bg-slate-700',
  },
};

// Items and separators take the look of the menu they are drawn in, also in a submenu.
const LookContext = createContext<MenuLook>('list');
const useLook = () => looks[useContext(LookContext)];

export const Menu = RadixMenu.Root;
export const MenuTrigger = RadixMenu.Trigger;
export const MenuSub = RadixMenu.Sub;
export const MenuRadioGroup = RadixMenu.RadioGroup;

type ContentProps = ComponentPropsWithoutRef<typeof RadixMenu.Content> & { look?: MenuLook; minWidth?: CSSProperties['minWidth'] };

export function MenuContent({ look = 'list', minWidth, className, style, ...rest }: ContentProps) {
  return (
    <RadixMenu.Portal>
      <LookContext.Provider value={look}>
        <RadixMenu.Content {...rest} style={{ minWidth, ...style }} className={mergeClassNames(looks[look].content, className)} />
      </LookContext.Provider>
    </RadixMenu.Portal>
  );
}

type SubContentProps = ComponentPropsWithoutRef<typeof RadixMenu.SubContent> & { minWidth?: CSSProperties['minWidth'] };

export function MenuSubContent({ minWidth, className, style, ...rest }: SubContentProps) {
  const look = useLook();
  return (
    <RadixMenu.Portal>
      <RadixMenu.SubContent {...rest} style={{ minWidth, ...style }} className={mergeClassNames(look.content, className)} />
    </RadixMenu.Portal>
  );
}

// `unstyled` leaves the whole drawing to the caller, as for a colour swatch.
type ItemProps = ComponentPropsWithoutRef<typeof RadixMenu.Item> & { destructive?: boolean; unstyled?: boolean };

export function MenuItem({ destructive, unstyled, className, ...rest }: ItemProps) {
  const look = useLook();
  return <RadixMenu.Item {...rest} className={mergeClassNames(!unstyled && look.item, destructive && 'text-red-600', className)} />;
}

export function MenuSubTrigger({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixMenu.SubTrigger>) {
  return <RadixMenu.SubTrigger {...rest} className={mergeClassNames(useLook().item, className)} />;
}

export function MenuRadioItem({ className, ...rest }: ComponentPropsWithoutRef<typeof RadixMenu.RadioItem>) {
  return <RadixMenu.RadioItem {...rest} className={mergeClassNames(useLook().item, className)} />;
}

export function MenuSeparator() {
  return <RadixMenu.Separator className={useLook().separator} />;
}
