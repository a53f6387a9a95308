import { act, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type FolderSummary, type TagWithCount } from '@/api';
import { useSettingsStore } from '@/stores/settings';
import '@/i18n';
import { useBookmarkViewStore } from '@/stores/bookmarkView';
import { folderSummary, renderBookmarksPage, resetBookmarksPageStores } from './pageTesting';

const api = vi.hoisted(() => ({
  getFolderChildren: vi.fn(),
  getFavorites: vi.fn(),
  getRecentlyAdded: vi.fn(),
  getBookmarksByTag: vi.fn(),
  getFolders: vi.fn(),
  getAllTags: vi.fn(),
  getBookmark: vi.fn(),
}));
vi.mock('@/api', async (orig) => ({ ...(await orig<object>()), ...api }));

const listOf = (folders: FolderSummary[], favorites = 2) => ({ folders, favorites });
const tag = (name: string): TagWithCount => ({ id: name, name, color: null, count: 1 });

beforeEach(() => {
  vi.clearAllMocks();
  resetBookmarksPageStores();
  api.getFolders.mockResolvedValue(listOf([folderSummary('a')]));
  api.getAllTags.mockResolvedValue([tag('kept')]);
  api.getFolderChildren.mockResolvedValue([]);
  api.getFavorites.mockResolvedValue([]);
});

describe('the sidebar follows changes made elsewhere', () => {
  it('asks once for the folders and once for the tags when the page first shows', async () => {
    renderBookmarksPage();
    await screen.findByText('folder a');
    await screen.findByText('kept');
    await new Promise((r) => setTimeout(r, 300));
    expect(api.getFolders).toHaveBeenCalledTimes(1);
    expect(api.getAllTags).toHaveBeenCalledTimes(1);
  });

  it('reloads folders, the favourites count and tags whenever the list loads', async () => {
    renderBookmarksPage();
    await screen.findByText('folder a');
    expect((await screen.findByTestId('favorite-count')).textContent).toBe('2');
    api.getFolders.mockResolvedValue(listOf([folderSummary('a'), folderSummary('b')], 0));
    api.getAllTags.mockResolvedValue([]);
    act(() => useBookmarkViewStore.getState().setViewMode('favorites'));
    await screen.findByText('folder b');
    await waitFor(() => expect(screen.queryByText('kept')).toBeNull());
    expect(screen.queryByTestId('favorite-count')).toBeNull();
  });

  it('a tag view whose tag was deleted elsewhere goes back to the folder that was open', async () => {
    useBookmarkViewStore.setState({ viewMode: 'tag', selectedTag: 'gone', currentFolderId: 'a' });
    api.getBookmarksByTag.mockRejectedValue(new ApiError('NOT_FOUND', '标签不存在'));
    renderBookmarksPage();
    await waitFor(() => expect(useBookmarkViewStore.getState().viewMode).toBe('folder'));
    expect(useBookmarkViewStore.getState().selectedTag).toBeNull();
    expect(useBookmarkViewStore.getState().currentFolderId).toBe('a');
    await waitFor(() => expect(api.getFolderChildren).toHaveBeenCalledWith('space-1', 'a'));
    expect(screen.queryByText('标签不存在')).toBeNull();
  });

  it('an open folder deleted elsewhere gives way to its nearest ancestor that still exists', async () => {
    const parents: Record<string, string | null> = { a: null, b: 'a', c: 'b' };
    api.getBookmark.mockImplementation(async (id: string) => ({ id, title: `folder ${id}`, parentId: parents[id] }));
    api.getFolders.mockResolvedValue(listOf([folderSummary('a'), folderSummary('b', 'a'), folderSummary('c', 'b')]));
    useBookmarkViewStore.setState({ currentFolderId: 'c' });
    renderBookmarksPage();
    await waitFor(() => expect(useBookmarkViewStore.getState().breadcrumb.map((e) => e.id)).toEqual([null, 'a', 'b', 'c']));
    await waitFor(() => expect(api.getAllTags).toHaveBeenCalled());
    // b and c are deleted in another tab; the page learns of it at its next refresh.
    api.getFolders.mockResolvedValue(listOf([folderSummary('a')]));
    act(() => useSettingsStore.getState().triggerBookmarkRefresh());
    await waitFor(() => expect(useBookmarkViewStore.getState().currentFolderId).toBe('a'));
  });

  it('leaves a view that exists alone', async () => {
    useBookmarkViewStore.setState({ viewMode: 'tag', selectedTag: 'kept' });
    api.getBookmarksByTag.mockResolvedValue([]);
    renderBookmarksPage();
    await screen.findByText('kept');
    await waitFor(() => expect(api.getAllTags).toHaveBeenCalled());
    expect(useBookmarkViewStore.getState().viewMode).toBe('tag');
  });
});
