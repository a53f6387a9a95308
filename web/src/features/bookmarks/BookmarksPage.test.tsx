import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '@/test/deferred';
import type { Bookmark, FolderSummary } from '@/api';
import { useSettingsStore } from '@/stores/settings';
import { useSpaceStore } from '@/stores/space';
import '@/i18n';
import { AddEditBookmarkDialog } from './AddEditBookmarkDialog';
import { useBookmarkViewStore } from '@/stores/bookmarkView';
import { bookmark, renderBookmarksPage, resetBookmarksPageStores } from './pageTesting';

const api = vi.hoisted(() => ({
  getFolderChildren: vi.fn(),
  getFavorites: vi.fn(),
  getRecentlyAdded: vi.fn(),
  getBookmarksByTag: vi.fn(),
  getFolders: vi.fn(),
  getAllTags: vi.fn(),
  getBookmark: vi.fn(),
  moveBookmark: vi.fn(),
  toggleFavorite: vi.fn(),
  updateBookmark: vi.fn(),
  createBookmark: vi.fn(),
  updateTag: vi.fn(),
  renameTag: vi.fn(),
  deleteTag: vi.fn(),
}));
vi.mock('@/api', async (orig) => ({ ...(await orig<object>()), ...api }));

beforeEach(() => {
  vi.clearAllMocks();
  resetBookmarksPageStores();
  api.getFolders.mockResolvedValue({ folders: [], favorites: 0 });
  api.getAllTags.mockResolvedValue([]);
  api.getFolderChildren.mockResolvedValue([]);
});

describe('BookmarkBrowserPage', () => {
  it('never lets a slower reply for an earlier view replace the current list', async () => {
    const slow = deferred<Bookmark[]>();
    api.getFolderChildren.mockReturnValueOnce(slow.promise);
    api.getFavorites.mockResolvedValue([bookmark('fav')]);
    renderBookmarksPage();
    act(() => useBookmarkViewStore.getState().setViewMode('favorites'));
    await screen.findByText('title fav');
    await act(async () => slow.resolve([bookmark('stale')]));
    expect(screen.queryByText('title stale')).toBeNull();
    expect(screen.getByText('title fav')).toBeTruthy();
  });

  it('shows markup in titles as text', async () => {
    api.getFolderChildren.mockResolvedValue([bookmark('x', { title: '<img src=x onerror=alert(1)>', url: 'javascript:alert(1)' })]);
    const { container } = renderBookmarksPage();
    await screen.findByText('<img src=x onerror=alert(1)>');
    expect(container.querySelector('img[src="x"]')).toBeNull();
  });

  it('builds only a window of rows for a very large folder', async () => {
    api.getFolderChildren.mockResolvedValue(Array.from({ length: 50_000 }, (_, i) => bookmark(`b${i}`)));
    renderBookmarksPage();
    await screen.findByText('title b0');
    expect(screen.getAllByTestId('bookmark-item').length).toBeLessThan(100);
  });

  it('refreshes after a move loop that failed part-way, and refuses a folder into its own subtree', async () => {
    const folders: FolderSummary[] = [
      { id: 'f1', parentId: null, title: 'f1', sortOrder: 0, bookmarkCount: 0, folderCount: 1 },
      { id: 'f2', parentId: 'f1', title: 'f2', sortOrder: 0, bookmarkCount: 0, folderCount: 0 },
    ];
    api.getFolders.mockResolvedValue({ folders, favorites: 0 });
    api.getFolderChildren.mockResolvedValue([bookmark('f1', { isFolder: true, url: null })]);
    api.moveBookmark.mockResolvedValueOnce({}).mockRejectedValueOnce(new Error('boom'));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderBookmarksPage();
    const target = await screen.findByTestId('sidebar-all-bookmarks');
    const drop = (el: Element, ids: string[]) => fireEvent.drop(el, { dataTransfer: { getData: () => JSON.stringify({ bookmarkIds: ids, sourceIndex: 0 }) } });

    drop(target, ['a', 'b', 'c']);
    await waitFor(() => expect(useSettingsStore.getState().bookmarkRefreshTrigger).toBe(1));
    expect(api.moveBookmark).toHaveBeenCalledTimes(2);
    expect(api.moveBookmark).toHaveBeenCalledWith('a', { newParentId: '', spaceId: 'space-1' });

    api.moveBookmark.mockClear();
    const f1Row = (await screen.findAllByTestId('sidebar-folder'))[0];
    fireEvent.click(f1Row.querySelector('[aria-expanded]')!);
    const f2Row = (await screen.findAllByTestId('sidebar-folder'))[1];
    drop(f2Row, ['f1']);
    await Promise.resolve();
    expect(api.moveBookmark).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe('AddEditBookmarkDialog', () => {
  it('sends an emptied description as an empty text when editing', async () => {
    api.updateBookmark.mockResolvedValue(bookmark('e'));
    render(<AddEditBookmarkDialog />);
    act(() => useBookmarkViewStore.getState().openEditDialog(bookmark('e', { description: 'old' })));
    fireEvent.change(await screen.findByLabelText(/描述|Description/), { target: { value: '  ' } });
    fireEvent.submit(screen.getByLabelText(/描述|Description/).closest('form')!);
    await waitFor(() => expect(api.updateBookmark).toHaveBeenCalled());
    expect(api.updateBookmark.mock.calls[0][1].description).toBe('');
  });

  it('stays open with an error when there is no current space', async () => {
    useSpaceStore.setState({ currentSpaceId: null });
    render(<AddEditBookmarkDialog />);
    act(() => useBookmarkViewStore.getState().openAddDialog('folder', null));
    fireEvent.change(await screen.findByLabelText(/标题|Title/), { target: { value: 'F' } });
    fireEvent.submit(screen.getByLabelText(/标题|Title/).closest('form')!);
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(api.createBookmark).not.toHaveBeenCalled();
    expect(useBookmarkViewStore.getState().addEditDialog.open).toBe(true);
  });
});
