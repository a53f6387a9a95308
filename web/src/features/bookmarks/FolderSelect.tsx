import { ChevronDown, Folder } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from '@/components/Menu';
import { mergeClassNames } from '@/platform/classNames';
import { useSidebarStore } from '@/stores/sidebar';
import { useSpaceStore } from '@/stores/space';
import { ExpandChevron } from './ExpandChevron';
import { folderRowKeys, withoutFolders, type FolderNode } from './tree';

interface FolderSelectProps {
  value: string | null;
  onChange: (id: string | null) => void;
  // Left out with every folder below them.
  excludeIds?: string[];
  label?: string;
}

// The space's folders as they stand now: loaded again each time the picker is
// shown and when the space changes; until the first reply it reads "loading".
export function useSpaceFolders() {
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const loadFolders = useSidebarStore((s) => s.loadFolders);
  const folders = useSidebarStore((s) => (s.spaceId === spaceId ? s.folders : null));
  const byId = useSidebarStore((s) => s.folderById);
  useEffect(() => {
    if (spaceId) void loadFolders(spaceId);
  }, [spaceId, loadFolders]);
  return { spaceId, folders, byId };
}

export function FolderSelect({ value, onChange, excludeIds = [], label }: FolderSelectProps) {
  const { t } = useTranslation('bookmarks');
  const { folders: loaded, byId } = useSpaceFolders();
  const [open, setOpen] = useState(false);
  const loading = loaded === null;

  // The caller's list is a new array at each render; its contents decide.
  const excludeKey = excludeIds.join('\n');
  const excluded = useMemo(() => new Set(excludeKey ? excludeKey.split('\n') : []), [excludeKey]);
  const folders = useMemo(() => withoutFolders(loaded ?? [], excluded), [loaded, excluded]);
  const root = t('dialog.folderPicker.root');
  const shown = (value !== null ? byId.get(value)?.title : undefined) ?? root;
  const choose = (id: string | null) => {
    onChange(id);
    setOpen(false);
  };
  const labelText = label ?? t('form.saveToFolder');

  return (
    <div>
      <span className="mb-1 block text-sm font-medium">{labelText}</span>
      <Menu open={open} onOpenChange={setOpen} modal={false}>
        <MenuTrigger asChild>
          <button
            type="button"
            aria-label={labelText}
            disabled={loading}
            className="flex w-full items-center gap-2 rounded-md border border-slate-300 bg-white px-3 py-2 text-left text-sm disabled:opacity-60 dark:border-slate-600 dark:bg-slate-800"
          >
            <Folder className="h-4 w-4 shrink-0 text-yellow-500" />
            <span className="flex-1 truncate" title={loading ? undefined : shown}>
              {loading ? t('common:status.loading') : shown}
            </span>
            <ChevronDown className="h-4 w-4 shrink-0 text-slate-400" />
          </button>
        </MenuTrigger>
        <MenuContent
          align="start"
          sideOffset={4}
          data-folder-rows=""
          style={{ width: 'var(--radix-dropdown-menu-trigger-width)' }}
          className="z-[60] max-h-64 overflow-y-auto"
        >
          <MenuItem onSelect={() => choose(null)} className={mergeClassNames(pickRow, value === null && chosenRow)} style={{ paddingLeft: 12 }}>
            <Folder className="h-4 w-4 text-yellow-500" />
            {root}
          </MenuItem>
          <MenuSeparator />
          <FolderRows nodes={folders} level={0} selected={value} onChoose={choose} />
        </MenuContent>
      </Menu>
    </div>
  );
}

// Indented by level through an inline left padding, so closer icons than a plain menu row.
const pickRow = 'gap-1.5 pr-2';
const chosenRow = 'bg-blue-50 text-blue-700 dark:bg-blue-900/40 dark:text-blue-300';

function FolderRows({ nodes, level, selected, onChoose }: { nodes: FolderNode[]; level: number; selected: string | null; onChoose: (id: string) => void }) {
  return (
    <>
      {nodes.map((n) => (
        <FolderRow key={n.id} node={n} level={level} selected={selected} onChoose={onChoose} />
      ))}
    </>
  );
}

function FolderRow({ node, level, selected, onChoose }: { node: FolderNode; level: number; selected: string | null; onChoose: (id: string) => void }) {
  const [open, setOpen] = useState(false);
  const hasChildren = node.children.length > 0;
  return (
    <>
      <MenuItem
        onSelect={() => onChoose(node.id)}
        onKeyDown={(e) => folderRowKeys(e, { id: node.id, parentId: node.parentId, hasChildren, open, setOpen })}
        data-folder-row={node.id}
        aria-expanded={hasChildren ? open : undefined}
        title={node.title}
        style={{ paddingLeft: level * 16 + 12 }}
        className={mergeClassNames(pickRow, selected === node.id && chosenRow)}
      >
        <ExpandChevron show={hasChildren} open={open} label={node.title} onToggle={() => setOpen((o) => !o)} />
        <Folder className="h-4 w-4 shrink-0 text-yellow-500" />
        <span className="truncate">{node.title}</span>
      </MenuItem>
      {open && <FolderRows nodes={node.children} level={level + 1} selected={selected} onChoose={onChoose} />}
    </>
  );
}
