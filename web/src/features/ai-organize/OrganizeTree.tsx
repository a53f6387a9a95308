import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, ChevronRight, FileText, Folder } from 'lucide-react';
import { mergeClassNames } from '@/platform/classNames';
import { Spinner } from '@/components/settingsParts';
import { isChosen, type OrganizeItem } from './organizeSelection';
import { childrenKey, useOrganizeItems } from './useOrganizeItems';
import type { OrganizeView } from './useOrganizeShape';

interface RowsProps {
  items: readonly OrganizeItem[];
  view: OrganizeView;
  level?: number;
  selected?: ReadonlySet<string>;
  onToggle?: (item: OrganizeItem) => void;
  // Folders above this level start open (and load their items).
  openLevels?: number;
}

/** Rows of items, indented 16 px per level plus 8; a folder's items load when it opens. */
export function TreeRows({ items, level = 0, ...rest }: RowsProps) {
  return (
    <>
      {items.map((item) => (
        <TreeRow key={item.id} item={item} level={level} {...rest} />
      ))}
    </>
  );
}

function TreeRow({ item, view, level, selected, onToggle, openLevels = 0 }: Omit<RowsProps, 'items'> & { item: OrganizeItem; level: number }) {
  const { t } = useTranslation(['ai', 'bookmarks']);
  const [open, setOpen] = useState(level < openLevels);
  const expandable = item.isFolder && view.hasChildren(item.id);
  const ensure = useOrganizeItems((s) => s.ensure);
  const failed = useOrganizeItems((s) => s.failed.has(childrenKey(item.id)));
  const shown = open && expandable;
  const children = shown ? view.childrenOf(item.id) : undefined;
  // Asked again after the bookmarks changed, when what was loaded is dropped.
  const loaded = children !== undefined;
  useEffect(() => {
    if (shown && !loaded) ensure(item.id);
  }, [shown, loaded, item.id, ensure]);
  const count = item.isFolder ? view.bookmarksBeneath(item.id) : 0;
  const title = item.title || t('bookmarks:noTitle');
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
          <input
            type="checkbox"
            aria-label={title}
            checked={isChosen(selected, view, item.id)}
            onChange={() => onToggle(item)}
            className="h-4 w-4 shrink-0 accent-blue-600"
          />
        )}
        {item.isFolder ? (
          <Folder className="h-4 w-4 shrink-0 text-amber-500" aria-hidden />
        ) : (
          <FileText className="h-4 w-4 shrink-0 text-slate-400" aria-hidden />
        )}
        <span
          className={mergeClassNames('min-w-0 truncate text-slate-800 dark:text-slate-200', onToggle && 'cursor-pointer')}
          onClick={onToggle ? () => onToggle(item) : undefined}
        >
          {title}
        </span>
        {count > 0 && <span className="shrink-0 text-xs text-slate-400">({count})</span>}
      </div>
      {shown &&
        (children ? (
          <TreeRows items={children} view={view} level={level + 1} selected={selected} onToggle={onToggle} openLevels={openLevels} />
        ) : failed ? (
          <div className="py-1 text-xs text-red-600 dark:text-red-400" style={{ paddingLeft: (level + 1) * 16 + 8 }}>
            {t('bookmarks:error.loadFailed')}
          </div>
        ) : (
          <div className="py-1" role="status" style={{ paddingLeft: (level + 1) * 16 + 8 }}>
            <Spinner className="h-4 w-4 text-slate-400" />
          </div>
        ))}
    </>
  );
}
