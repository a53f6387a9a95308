import { Check, ChevronRight, Palette, Pencil, RotateCcw, Trash2 } from 'lucide-react';
import { tagColorChoices } from '@/platform/colors';
import { MenuItem, MenuSeparator, MenuSub, MenuSubContent, MenuSubTrigger } from '@/components/Menu';
import { PointerMenu, type MenuTarget } from './PointerMenu';

interface TagContextMenuProps {
  tagId: string;
  tagName: string;
  tagCount: number;
  currentColor: string | null;
  children: MenuTarget;
  onRename: (name: string) => void;
  onDelete: (name: string, count: number) => void;
  onChangeColor: (tagId: string, color: string | null) => void;
}

// Fixed Chinese labels in both interface languages.
export function TagContextMenu(p: TagContextMenuProps) {
  const content = (
    <>
      <MenuItem onSelect={() => p.onRename(p.tagName)}>
        <Pencil className="h-4 w-4" />
        重命名
      </MenuItem>
      <MenuSub>
        <MenuSubTrigger>
          <Palette className="h-4 w-4" />
          更改颜色
          <ChevronRight className="ml-auto h-4 w-4" />
        </MenuSubTrigger>
        <MenuSubContent minWidth={180} className="p-2 text-base">
          <div className="grid grid-cols-6 gap-1.5">
            {tagColorChoices.map((c) => (
              <MenuItem
                unstyled
                key={c.value}
                aria-label={c.name}
                title={c.name}
                onSelect={() => p.onChangeColor(p.tagId, c.value)}
                className="flex h-6 w-6 cursor-pointer items-center justify-center rounded-full outline-none ring-offset-1 data-[highlighted]:ring-2 data-[highlighted]:ring-slate-400"
                style={{ backgroundColor: c.value }}
              >
                {p.currentColor?.toLowerCase() === c.value && <Check className="h-3 w-3 text-white" />}
              </MenuItem>
            ))}
          </div>
          <MenuSeparator />
          <MenuItem onSelect={() => p.onChangeColor(p.tagId, null)}>
            <RotateCcw className="h-4 w-4" />
            自动颜色
            {p.currentColor === null && <Check className="ml-auto h-4 w-4" />}
          </MenuItem>
        </MenuSubContent>
      </MenuSub>
      <MenuSeparator />
      <MenuItem destructive onSelect={() => p.onDelete(p.tagName, p.tagCount)}>
        <Trash2 className="h-4 w-4" />
        删除
      </MenuItem>
    </>
  );
  return <PointerMenu content={content}>{p.children}</PointerMenu>;
}
