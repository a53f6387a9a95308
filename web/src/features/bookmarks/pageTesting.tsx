// Fixtures of the bookmark page's unit tests: records, a rendered page and
// the stores reset to one space with nothing loaded.
import { render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import type { Bookmark, FolderSummary } from '@/api';
import { useSettingsStore } from '@/stores/settings';
import { resetSidebarStore } from '@/stores/sidebar';
import { useSpaceStore } from '@/stores/space';
import { BookmarkBrowserPage } from './BookmarksPage';
import { resetBookmarkViewStore } from '@/stores/bookmarkView';

export const bookmark = (id: string, extra: Partial<Bookmark> = {}): Bookmark => ({
  id,
  parentId: null,
  title: `title ${id}`,
  url: `https://example.com/${id}`,
  description: null,
  tags: [],
  favicon: null,
  screenshot: null,
  chromeId: null,
  addDate: null,
  isFolder: false,
  isFavorite: false,
  sortOrder: 0,
  createdAt: '2025-03-07T10:00:00+00:00',
  updatedAt: '2025-03-07T10:00:00+00:00',
  ...extra,
});

export const folderSummary = (id: string, parentId: string | null = null, extra: Partial<FolderSummary> = {}): FolderSummary => ({
  id,
  parentId,
  title: `folder ${id}`,
  sortOrder: 0,
  bookmarkCount: 0,
  folderCount: 0,
  ...extra,
});

export const renderBookmarksPage = () =>
  render(
    <MemoryRouter>
      <BookmarkBrowserPage />
    </MemoryRouter>,
  );

/** The page's stores as a fresh start in the space "space-1" finds them. */
export function resetBookmarksPageStores() {
  resetBookmarkViewStore();
  resetSidebarStore();
  useSpaceStore.setState({ currentSpaceId: 'space-1' });
  useSettingsStore.setState({ bookmarkRefreshTrigger: 0 });
}
