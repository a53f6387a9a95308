import { act, configure, render, screen, waitFor } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError, type FolderSummary, type TagWithCount } from '@/api'
import { useSettingsStore } from '@/stores/settings'
import { resetSidebarStore } from '@/stores/sidebar'
import { useSpaceStore } from '@/stores/space'
import '@/i18n'
import { BookmarkBrowserPage } from './BookmarksPage'
import { resetBookmarkViewStore, useBookmarkViewStore } from './viewStore'

const api = vi.hoisted(() => ({
  getFolderChildren: vi.fn(),
  getFavorites: vi.fn(),
  getRecentlyAdded: vi.fn(),
  getBookmarksByTag: vi.fn(),
  getFolders: vi.fn(),
  getAllTags: vi.fn(),
  getBookmark: vi.fn(),
}))
vi.mock('@/api', async (orig) => ({ ...(await orig<object>()), ...api }))

configure({ asyncUtilTimeout: 5000 })
vi.setConfig({ testTimeout: 30000 })

const folder = (id: string, parentId: string | null = null): FolderSummary => ({ id, parentId, title: `folder ${id}`, sortOrder: 0, bookmarkCount: 0, folderCount: 0 })
const listOf = (folders: FolderSummary[], favorites = 2) => ({ folders, favorites })
const tag = (name: string): TagWithCount => ({ id: name, name, color: null, count: 1 })

const renderPage = () =>
  render(
    <MemoryRouter>
      <BookmarkBrowserPage />
    </MemoryRouter>,
  )

beforeEach(() => {
  vi.clearAllMocks()
  resetBookmarkViewStore()
  resetSidebarStore()
  useSpaceStore.setState({ currentSpaceId: 'space-1' })
  useSettingsStore.setState({ bookmarkRefreshTrigger: 0 })
  api.getFolders.mockResolvedValue(listOf([folder('a')]))
  api.getAllTags.mockResolvedValue([tag('kept')])
  api.getFolderChildren.mockResolvedValue([])
  api.getFavorites.mockResolvedValue([])
})

describe('the sidebar follows changes made elsewhere', () => {
  it('reloads folders, the favourites count and tags whenever the list loads', async () => {
    renderPage()
    await screen.findByText('folder a')
    expect((await screen.findByTestId('favorite-count')).textContent).toBe('2')
    api.getFolders.mockResolvedValue(listOf([folder('a'), folder('b')], 0))
    api.getAllTags.mockResolvedValue([])
    act(() => useBookmarkViewStore.getState().setViewMode('favorites'))
    await screen.findByText('folder b')
    await waitFor(() => expect(screen.queryByText('kept')).toBeNull())
    expect(screen.queryByTestId('favorite-count')).toBeNull()
  })

  it('a tag view whose tag was deleted elsewhere goes back to the folder that was open', async () => {
    useBookmarkViewStore.setState({ viewMode: 'tag', selectedTag: 'gone', currentFolderId: 'a' })
    api.getBookmarksByTag.mockRejectedValue(new ApiError('NOT_FOUND', '标签不存在'))
    renderPage()
    await waitFor(() => expect(useBookmarkViewStore.getState().viewMode).toBe('folder'))
    expect(useBookmarkViewStore.getState().selectedTag).toBeNull()
    expect(useBookmarkViewStore.getState().currentFolderId).toBe('a')
    await waitFor(() => expect(api.getFolderChildren).toHaveBeenCalledWith('space-1', 'a'))
    expect(screen.queryByText('标签不存在')).toBeNull()
  })

  it('an open folder deleted elsewhere gives way to its nearest ancestor that still exists', async () => {
    const parents: Record<string, string | null> = { a: null, b: 'a', c: 'b' }
    api.getBookmark.mockImplementation(async (id: string) => ({ id, title: `folder ${id}`, parentId: parents[id] }))
    api.getFolders.mockResolvedValue(listOf([folder('a'), folder('b', 'a'), folder('c', 'b')]))
    useBookmarkViewStore.setState({ currentFolderId: 'c' })
    renderPage()
    await waitFor(() => expect(useBookmarkViewStore.getState().breadcrumb.map((e) => e.id)).toEqual([null, 'a', 'b', 'c']))
    await waitFor(() => expect(api.getFolders).toHaveBeenCalledTimes(2))
    // b and c are deleted in another tab; the page learns of it at its next refresh.
    api.getFolders.mockResolvedValue(listOf([folder('a')]))
    act(() => useSettingsStore.getState().triggerBookmarkRefresh())
    await waitFor(() => expect(useBookmarkViewStore.getState().currentFolderId).toBe('a'))
  })

  it('leaves a view that exists alone', async () => {
    useBookmarkViewStore.setState({ viewMode: 'tag', selectedTag: 'kept' })
    api.getBookmarksByTag.mockResolvedValue([])
    renderPage()
    await screen.findByText('kept')
    await waitFor(() => expect(api.getAllTags).toHaveBeenCalled())
    expect(useBookmarkViewStore.getState().viewMode).toBe('tag')
  })
})
