import type { ReactElement, ReactNode } from 'react';
import { Bookmark as BookmarkIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import type { BookmarkView } from '@/stores/bookmarkView';
import { COLUMN_WIDTH, type DetailColumn } from './detailColumns';
import { DETAIL_HEADER_HEIGHT, GRID_GAP, type ListGeometry } from './listLayout';
import type { WindowRange } from './useWindowedRange';

// The list's four bodies. Each draws only the rows in `range` and keeps the
// rest of the scroll height with a spacer above and below them.

type RenderItem = (item: Bookmark, index: number) => ReactNode;

interface BodyProps {
  items: Bookmark[];
  range: WindowRange;
  geometry: ListGeometry;
  renderItem: RenderItem;
}

const EMPTY_TEXT: Record<BookmarkView, [string, string]> = {
  folder: ['empty.emptyFolder', 'empty.emptyFolderHint'],
  favorites: ['empty.favorites', 'empty.favoritesHint'],
  'recently-added': ['empty.recentlyAdded', 'empty.recentlyAddedHint'],
  tag: ['empty.tag', 'empty.tagHint'],
};

export function EmptyList({ view }: { view: BookmarkView }) {
  const { t } = useTranslation('bookmarks');
  return (
    <div className="flex h-full min-h-[240px] flex-col items-center justify-center text-slate-400">
      <BookmarkIcon className="mb-3 h-12 w-12" />
      <p className="text-base font-medium text-slate-500 dark:text-slate-400">{t(EMPTY_TEXT[view][0])}</p>
      <p className="mt-1 text-sm">{t(EMPTY_TEXT[view][1])}</p>
    </div>
  );
}

const shownSlice = (items: Bookmark[], range: WindowRange, renderItem: RenderItem) =>
  items.slice(range.start, range.end).map((item, i) => renderItem(item, range.start + i));

/** The list and compact modes: one item a row. */
export function PlainRows({ items, range, geometry: { rowHeight }, renderItem }: BodyProps) {
  return (
    <div>
      <div style={{ height: range.start * rowHeight }} />
      {shownSlice(items, range, renderItem)}
      <div style={{ height: (items.length - range.end) * rowHeight }} />
    </div>
  );
}

export function GridRows({ items, range, geometry: { columns, rowCount, rowHeight }, renderItem }: BodyProps) {
  const rows = [];
  for (let r = range.start; r < range.end; r++) {
    const slice = items.slice(r * columns, (r + 1) * columns);
    rows.push(
      <div
        key={r}
        className="grid"
        style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: GRID_GAP, height: rowHeight, paddingBottom: GRID_GAP }}
      >
        {slice.map((item, i) => renderItem(item, r * columns + i))}
      </div>,
    );
  }
  return (
    <div className="p-4">
      <div style={{ height: range.start * rowHeight }} />
      {rows}
      <div style={{ height: (rowCount - range.end) * rowHeight }} />
    </div>
  );
}

export function DetailTable({ items, range, geometry: { rowHeight }, renderItem, columns }: BodyProps & { columns: DetailColumn[] }) {
  const { t } = useTranslation('bookmarks');
  const head: Record<DetailColumn, ReactElement> = {
    select: <th key="select" style={{ width: COLUMN_WIDTH.select }} className="px-3" />,
    title: (
      <th key="title" className="px-3">
        {t('form.title')}
      </th>
    ),
    url: (
      <th key="url" style={{ width: COLUMN_WIDTH.url }} className="px-3">
        URL
      </th>
    ),
    tags: (
      <th key="tags" style={{ width: COLUMN_WIDTH.tags }} className="px-3">
        {t('form.tags')}
      </th>
    ),
    description: (
      <th key="description" style={{ width: COLUMN_WIDTH.description }} className="px-3">
        {t('form.description')}
      </th>
    ),
    createdAt: (
      <th key="createdAt" style={{ width: COLUMN_WIDTH.createdAt }} className="px-3">
        {t('detail.createdAt')}
      </th>
    ),
    favorite: (
      <th key="favorite" style={{ width: COLUMN_WIDTH.favorite }} className="truncate px-1 text-center" title={t('common:actions.favorite')}>
        {t('common:actions.favorite')}
      </th>
    ),
  };
  return (
    <table role="presentation" className="w-full table-fixed border-collapse text-sm">
      <thead aria-hidden className="sticky top-0 z-10 bg-slate-50 text-left text-xs font-medium text-slate-500 dark:bg-slate-800 dark:text-slate-400">
        <tr style={{ height: DETAIL_HEADER_HEIGHT }}>{columns.map((c) => head[c])}</tr>
      </thead>
      <tbody role="presentation">
        {range.start > 0 && (
          <tr aria-hidden style={{ height: range.start * rowHeight }}>
            <td colSpan={columns.length} />
          </tr>
        )}
        {shownSlice(items, range, renderItem)}
        {range.end < items.length && (
          <tr aria-hidden style={{ height: (items.length - range.end) * rowHeight }}>
            <td colSpan={columns.length} />
          </tr>
        )}
      </tbody>
    </table>
  );
}
