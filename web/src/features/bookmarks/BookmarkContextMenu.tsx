import { Copy, ExternalLink, FolderInput, Pencil, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import { openBookmarkLink } from '@/platform/openLink';
import { MenuItem, MenuSeparator } from '@/components/Menu';
import { PointerMenuAt, type PointerPoint } from './PointerMenu';
import { useBookmarkViewStore } from '@/stores/bookmarkView';

export interface ItemMenuTarget extends PointerPoint {
  item: Bookmark;
}

// One menu for the whole list, opened at the item that was right-clicked: a list of
// tens of thousands of items does not mount a menu per row.
export function BookmarkContextMenu({ target, onClose }: { target: ItemMenuTarget | null; onClose: () => void }) {
  const { t } = useTranslation('bookmarks');
  const item = target?.item;
  const url = item?.url;
  const { openEditDialog, openFolderPicker, openDeleteDialog } = useBookmarkViewStore.getState();
  const content = item && (
    <>
      {url && (
        <>
          <MenuItem onSelect={() => openBookmarkLink(url)}>
            <ExternalLink className="h-4 w-4" />
            {t('common:actions.openLink')}
          </MenuItem>
          <MenuItem onSelect={() => void navigator.clipboard?.writeText(url).catch((e) => console.error('Failed to copy link:', e))}>
            <Copy className="h-4 w-4" />
            {t('common:actions.copyLink')}
          </MenuItem>
          <MenuSeparator />
        </>
      )}
      <MenuItem onSelect={() => openEditDialog(item)}>
        <Pencil className="h-4 w-4" />
        {t('common:actions.edit')}
      </MenuItem>
      <MenuItem onSelect={() => openFolderPicker([item.id])}>
        <FolderInput className="h-4 w-4" />
        {t('contextMenu.moveTo')}
      </MenuItem>
      <MenuSeparator />
      <MenuItem destructive onSelect={() => openDeleteDialog([item])}>
        <Trash2 className="h-4 w-4" />
        {t('common:actions.delete')}
      </MenuItem>
    </>
  );
  return <PointerMenuAt at={target} onClose={onClose} content={content} />;
}
