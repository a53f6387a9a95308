import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, ChevronRight, FileText, Folder } from 'lucide-react';
import { mergeClassNames } from '@/platform/classNames';
import { countBookmarksBeneath, type TreeNode } from './organizeLogic';

/** One row of a tree: indented 16 px per level plus 8, a toggle on folders with children. */
export function TreeRows({ nodes, level = 0, selected, onToggle, openLevels = 2 }: {
  nodes: TreeNode[];
  level?: number;
  selected?: ReadonlySet<string>;
  onToggle?: (node: TreeNode) => void;
  openLevels?: number;
}) {
  return (
    <>
      {nodes.map((node) => (
        <TreeRow key={node.id} node={node} level={level} selected={selected} onToggle={onToggle} openLevels={openLevels} />
      ))}
    </>
  );
}

function TreeRow({ node, level, selected, onToggle, openLevels }: {
  node: TreeNode;
  level: number;
  selected?: ReadonlySet<string>;
  onToggle?: (node: TreeNode) => void;
  openLevels: number;
}) {
  const { t } = useTranslation(['ai', 'bookmarks']);
  const [open, setOpen] = useState(level < openLevels);
  const expandable = node.isFolder && node.children.length > 0;
  const count = node.isFolder ? countBookmarksBeneath(node) : 0;
  const title = node.title || t('bookmarks:noTitle');
  return (
    <>
      <div className="flex items-center gap-1.5 rounded py-1 pr-2 text-sm hover:bg-slate-50 dark:hover:bg-slate-800" style={{ paddingLeft: level * 16 + 8 }}>
        {expandable ? (
          <button
            type="button"
            aria-label={open ? t('organize.picker.collapse') : t('organize.picker.expand')}
            aria-expanded={open}
            onClick={() => setOpen(!open)}
            className="rounded p-0.5 text-slate-400 hover:text-slate-700"
          >
            {open ? <ChevronDown className="h-3.5 w-3.5" aria-hidden /> : <ChevronRight className="h-3.5 w-3.5" aria-hidden />}
          </button>
        ) : (
          <span className="w-[18px] shrink-0" />
        )}
        {selected && onToggle && (
          <input type="checkbox" aria-label={title} checked={selected.has(node.id)} onChange={() => onToggle(node)} className="h-4 w-4 shrink-0 accent-blue-600" />
        )}
        {node.isFolder ? <Folder className="h-4 w-4 shrink-0 text-amber-500" aria-hidden /> : <FileText className="h-4 w-4 shrink-0 text-slate-400" aria-hidden />}
        <span
          className={mergeClassNames('min-w-0 truncate text-slate-800 dark:text-slate-200', onToggle && 'cursor-pointer')}
          onClick={onToggle ? () => onToggle(node) : undefined}
        >
          {title}
        </span>
        {count > 0 && <span className="shrink-0 text-xs text-slate-400">({count})</span>}
      </div>
      {expandable && open && <TreeRows nodes={node.children} level={level + 1} selected={selected} onToggle={onToggle} openLevels={openLevels} />}
    </>
  );
}
