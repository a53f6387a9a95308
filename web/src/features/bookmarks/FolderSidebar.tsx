import { ChevronRight, Clock, Folder, Heart, Home } from 'lucide-react';
import { useState, type DragEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TagWithCount } from '@/api';
import { mergeClassNames } from '@/platform/classNames';
import { tagDotClassForName } from '@/platform/colors';
import { DRAG_TYPE, readDragPayload } from './dragDrop';
import { safeColor } from '@/platform/safeColor';
import { TagContextMenu } from './TagContextMenu';
import { ExpandChevron } from './ExpandChevron';
import { folderRowKeys, type FolderNode } from './tree';
import { useBookmarkViewStore } from '@/stores/bookmarkView';

interface FolderSidebarProps {
  folders: FolderNode[];
  favoriteCount: number;
  tags: TagWithCount[];
  onOpenFolder: (id: string | null) => void;
  onFavorites: () => void;
  onRecentlyAdded: () => void;
  onTag: (name: string) => void;
  onRenameTag: (name: string) => void;
  onDeleteTag: (name: string, count: number) => void;
  onChangeTagColor: (tagId: string, color: string | null) => void;
  onDrop: (ids: string[], folderId: string | null) => void;
}

const row = 'flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm';
const idle = 'text-slate-700 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800';
const activeGrey = 'bg-slate-200 text-slate-900 dark:bg-slate-700 dark:text-slate-100';
const activeBlue = 'bg-blue-100 text-blue-700 dark:bg-blue-900/40 dark:text-blue-300';
const dropMark = 'bg-blue-50 ring-2 ring-blue-500 dark:bg-blue-900/30';

function SectionTitle({ children }: { children: ReactNode }) {
  return <div className="px-2 pb-1 pt-3 text-xs font-semibold uppercase tracking-wide text-slate-400">{children}</div>;
}

// Drop target handling shared by "All Bookmarks" and the folder rows.
function useDropTarget(onIds: (ids: string[]) => void) {
  const [over, setOver] = useState(false);
  return {
    over,
    handlers: {
      onDragOver: (e: DragEvent) => {
        e.preventDefault();
        e.stopPropagation();
        e.dataTransfer.dropEffect = 'move';
        if (!over) setOver(true);
      },
      onDragLeave: (e: DragEvent) => {
        e.stopPropagation();
        setOver(false);
      },
      onDrop: (e: DragEvent) => {
        e.preventDefault();
        e.stopPropagation();
        setOver(false);
        const payload = readDragPayload(e.dataTransfer.getData(DRAG_TYPE));
        if (payload && payload.bookmarkIds.length > 0) onIds(payload.bookmarkIds);
      },
    },
  };
}

export function FolderSidebar(p: FolderSidebarProps) {
  const { t } = useTranslation('bookmarks');
  const viewMode = useBookmarkViewStore((s) => s.viewMode);
  const currentFolderId = useBookmarkViewStore((s) => s.currentFolderId);
  const selectedTag = useBookmarkViewStore((s) => s.selectedTag);
  const [tagsOpen, setTagsOpen] = useState(true);
  const rootDrop = useDropTarget((ids) => p.onDrop(ids, null));
  const topFolders = p.folders;

  return (
    <nav className="flex h-full flex-col overflow-y-auto p-2" aria-label={t('nav.bookmarks')} data-folder-rows="">
      <SectionTitle>{t('nav.smartLists')}</SectionTitle>
      <button type="button" onClick={p.onFavorites} className={mergeClassNames(row, viewMode === 'favorites' ? activeGrey : idle)}>
        <Heart className="h-4 w-4 text-red-500" />
        <span className="flex-1 truncate">{t('nav.favorites')}</span>
        {p.favoriteCount > 0 && (
          <span data-testid="favorite-count" className="rounded-full bg-slate-200 px-2 text-xs text-slate-600 dark:bg-slate-700 dark:text-slate-300">
            {p.favoriteCount}
          </span>
        )}
      </button>
      <button type="button" onClick={p.onRecentlyAdded} className={mergeClassNames(row, viewMode === 'recently-added' ? activeGrey : idle)}>
        <Clock className="h-4 w-4 text-slate-500" />
        <span className="flex-1 truncate">{t('nav.recentlyAdded')}</span>
      </button>
      <button
        type="button"
        data-testid="sidebar-all-bookmarks"
        onClick={() => p.onOpenFolder(null)}
        {...rootDrop.handlers}
        className={mergeClassNames(row, viewMode === 'folder' && currentFolderId === null ? activeBlue : idle, rootDrop.over && dropMark)}
      >
        <Home className="h-4 w-4" />
        <span className="flex-1 truncate">{t('nav.allBookmarks')}</span>
      </button>

      {topFolders.length > 0 && (
        <>
          <div className="my-2 h-px bg-slate-200 dark:bg-slate-700" />
          <SectionTitle>{t('nav.folders')}</SectionTitle>
          {topFolders.map((f) => (
            <FolderTreeItem key={f.id} folder={f} level={0} onOpen={p.onOpenFolder} onDrop={p.onDrop} />
          ))}
        </>
      )}

      {p.tags.length > 0 && (
        <>
          <div className="my-2 h-px bg-slate-200 dark:bg-slate-700" />
          <button
            type="button"
            aria-expanded={tagsOpen}
            onClick={() => setTagsOpen((o) => !o)}
            className="flex w-full items-center gap-1 px-2 pb-1 pt-3 text-xs font-semibold uppercase tracking-wide text-slate-400"
          >
            <ChevronRight className={mergeClassNames('h-3 w-3 transition-transform', tagsOpen && 'rotate-90')} />
            <span className="flex-1 text-left">{t('nav.tags')}</span>
            <span>{p.tags.length}</span>
          </button>
          {tagsOpen &&
            p.tags.map((tag) => {
              const color = safeColor(tag.color);
              return (
                <TagContextMenu
                  key={tag.id}
                  tagId={tag.id}
                  tagName={tag.name}
                  tagCount={tag.count}
                  currentColor={tag.color}
                  onRename={p.onRenameTag}
                  onDelete={p.onDeleteTag}
                  onChangeColor={p.onChangeTagColor}
                >
                  <button
                    type="button"
                    data-testid="sidebar-tag"
                    onClick={() => p.onTag(tag.name)}
                    className={mergeClassNames(row, viewMode === 'tag' && selectedTag === tag.name ? activeGrey : idle)}
                  >
                    <span
                      data-testid="tag-dot"
                      className={mergeClassNames('h-2.5 w-2.5 shrink-0 rounded-full', !color && tagDotClassForName(tag.name))}
                      style={color ? { backgroundColor: color } : undefined}
                    />
                    <span className="flex-1 truncate">{tag.name}</span>
                    <span className="rounded-full bg-slate-200 px-2 text-xs text-slate-600 dark:bg-slate-700 dark:text-slate-300">{tag.count}</span>
                  </button>
                </TagContextMenu>
              );
            })}
        </>
      )}
    </nav>
  );
}

interface FolderTreeItemProps {
  folder: FolderNode;
  level: number;
  onOpen: (id: string | null) => void;
  onDrop: (ids: string[], folderId: string | null) => void;
}

const MAX_LEVEL = 256;

export function FolderTreeItem({ folder, level, onOpen, onDrop }: FolderTreeItemProps) {
  const viewMode = useBookmarkViewStore((s) => s.viewMode);
  const currentFolderId = useBookmarkViewStore((s) => s.currentFolderId);
  const [expanded, setExpanded] = useState(false);
  // A folder dropped onto its own row does nothing.
  const drop = useDropTarget((ids) => {
    if (!ids.includes(folder.id)) onDrop(ids, folder.id);
  });
  const subFolders = level < MAX_LEVEL ? folder.children : [];
  const active = viewMode === 'folder' && currentFolderId === folder.id;
  return (
    <>
      <div
        role="button"
        tabIndex={0}
        data-testid="sidebar-folder"
        data-id={folder.id}
        data-folder-row={folder.id}
        aria-expanded={subFolders.length > 0 ? expanded : undefined}
        title={folder.title}
        onClick={() => onOpen(folder.id)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') onOpen(folder.id);
          else folderRowKeys(e, { id: folder.id, parentId: folder.parentId, hasChildren: subFolders.length > 0, open: expanded, setOpen: setExpanded });
        }}
        {...drop.handlers}
        style={{ paddingLeft: level * 16 + 8 }}
        className={mergeClassNames(row, 'cursor-pointer', active ? activeBlue : idle, drop.over && dropMark)}
      >
        <ExpandChevron show={subFolders.length > 0} open={expanded} label={folder.title} onToggle={() => setExpanded((x) => !x)} />
        <Folder className="h-4 w-4 shrink-0 fill-yellow-400 text-yellow-500" />
        <span className="flex-1 truncate">{folder.title}</span>
      </div>
      {expanded && subFolders.map((c) => <FolderTreeItem key={c.id} folder={c} level={level + 1} onOpen={onOpen} onDrop={onDrop} />)}
    </>
  );
}
