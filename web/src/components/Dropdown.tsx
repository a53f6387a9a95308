import * as RadixMenu from '@radix-ui/react-dropdown-menu';
import type { ReactNode } from 'react';
import { mergeClassNames } from '@/platform/classNames';

export const DropdownMenu = RadixMenu.Root;
export const DropdownMenuTrigger = RadixMenu.Trigger;

export function DropdownMenuContent({ children, className, align = 'end' }: { children: ReactNode; className?: string; align?: 'start' | 'center' | 'end' }) {
  return (
    <RadixMenu.Portal>
      <RadixMenu.Content
        align={align}
        sideOffset={6}
        className={mergeClassNames(
          'z-50 min-w-[9rem] rounded-lg border border-gray-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-800',
          className,
        )}
      >
        {children}
      </RadixMenu.Content>
    </RadixMenu.Portal>
  );
}

export function DropdownMenuItem({
  children,
  onSelect,
  active,
  className,
  destructive,
}: {
  children: ReactNode;
  onSelect?: () => void;
  active?: boolean;
  className?: string;
  destructive?: boolean;
}) {
  return (
    <RadixMenu.Item
      onSelect={onSelect}
      className={mergeClassNames(
        'flex cursor-pointer select-none items-center gap-2 rounded-md px-3 py-2 text-sm outline-none data-[highlighted]:bg-gray-100 dark:data-[highlighted]:bg-slate-700',
        active ? 'text-blue-600 dark:text-blue-400' : 'text-gray-700 dark:text-gray-200',
        destructive && 'text-red-600 dark:text-red-400',
        className,
      )}
    >
      {children}
    </RadixMenu.Item>
  );
}

export function DropdownMenuSeparator() {
  return <RadixMenu.Separator className="my-1 h-px bg-gray-200 dark:bg-slate-700" />;
}
