import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { Copy, ExternalLink, FolderInput, Pencil, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import { openBookmarkLink } from '@/platform/openLink';
import { PointerMenuAt, menuItemClass, menuSeparatorClass, type PointerPoint } from './PointerMenu';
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
          <DropdownMenu.Item className={menuItemClass} onSelect={() => openBookmarkLink(url)}>
            <ExternalLink className="h-4 w-4" />
            {t('common:actions.openLink')}
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className={menuItemClass}
            onSelect={() => void navigator.clipboard?.writeText(url).catch((e) => console.error('Failed to copy link:', e))}
          >
            <Copy className="h-4 w-4" />
            {t('common:actions.copyLink')}
          </DropdownMenu.Item>
          <div className={menuSeparatorClass} />
        </>
      )}
      <DropdownMenu.Item className={menuItemClass} onSelect={() => openEditDialog(item)}>
        <Pencil className="h-4 w-4" />
        {t('common:actions.edit')}
      </DropdownMenu.Item>
      <DropdownMenu.Item className={menuItemClass} onSelect={() => openFolderPicker([item.id])}>
        <FolderInput className="h-4 w-4" />
        {t('contextMenu.moveTo')}
      </DropdownMenu.Item>
      <div className={menuSeparatorClass} />
      <DropdownMenu.Item className={menuItemClass + ' text-red-600'} onSelect={() => openDeleteDialog([item])}>
        <Trash2 className="h-4 w-4" />
        {t('common:actions.delete')}
      </DropdownMenu.Item>
    </>
  );
  return <PointerMenuAt at={target} onClose={onClose} content={content} />;
}
