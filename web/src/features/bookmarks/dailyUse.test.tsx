import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AiConfig, Bookmark } from '@/api';
import i18n from '@/i18n';
import { useAiConfigStore } from '@/stores/aiConfig';
import { useSettingsStore } from '@/stores/settings';
import { AddEditBookmarkDialog } from './AddEditBookmarkDialog';
import { RenameTagDialog } from './TagDialogs';
import { useBookmarkViewStore } from '@/stores/bookmarkView';
import { bookmark, folderSummary, renderBookmarksPage, resetBookmarksPageStores } from './pageTesting';

const api = vi.hoisted(() => ({
  getFolderChildren: vi.fn(),
  getFavorites: vi.fn(),
  getRecentlyAdded: vi.fn(),
  getBookmarksByTag: vi.fn(),
  getFolders: vi.fn(),
  getBookmarkStats: vi.fn(),
  getAllTags: vi.fn(),
  getBookmark: vi.fn(),
  moveBookmark: vi.fn(),
  getAiConfig: vi.fn(),
}));
vi.mock('@/api', async (orig) => ({ ...(await orig<object>()), ...api }));
const toast = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('sonner', async (orig) => ({ ...(await orig<object>()), toast }));

const folder = (id: string, extra: Partial<Bookmark> = {}) => bookmark(id, { isFolder: true, url: null, ...extra });

const row = (text: string) => screen.getAllByTestId('bookmark-item').find((el) => el.textContent?.includes(text))!;

beforeEach(async () => {
  vi.clearAllMocks();
  await i18n.changeLanguage('en');
  resetBookmarksPageStores();
  useSettingsStore.setState({ displayModePreferences: undefined as never });
  api.getFolders.mockResolvedValue({ folders: [], favorites: 0 });
  api.getBookmarkStats.mockResolvedValue({ favorites: 0 });
  api.getAllTags.mockResolvedValue([]);
  api.getFolderChildren.mockResolvedValue([]);
});

describe('opening items', () => {
  it('a double-click opens a bookmark once', async () => {
    api.getFolderChildren.mockResolvedValue([bookmark('a')]);
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    renderBookmarksPage();
    await screen.findByText('title a');
    fireEvent.click(row('title a'), { detail: 1 });
    fireEvent.click(row('title a'), { detail: 2 });
    fireEvent.doubleClick(row('title a'));
    await waitFor(() => expect(open).toHaveBeenCalledTimes(1));
    expect(open).toHaveBeenCalledWith('https://example.com/a', '_blank', 'noopener,noreferrer');
    open.mockRestore();
  });

  it.each([
    ['javascript:alert(1)', 'javascript:'],
    ['file:///etc/passwd', 'file:'],
  ])('a %s link is not opened and the user is told why', async (url, scheme) => {
    api.getFolderChildren.mockResolvedValue([bookmark('x', { url })]);
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    renderBookmarksPage();
    await screen.findByText('title x');
    fireEvent.click(row('title x'), { detail: 1 });
    expect(open).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error.mock.calls[0][0]).toContain(`"${scheme}" links`);
    open.mockRestore();
  });

  it('a folder dropped below itself is refused with a notice', async () => {
    api.getFolders.mockResolvedValue({ folders: [folderSummary('f1', null, { folderCount: 1 }), folderSummary('f2', 'f1')], favorites: 0 });
    api.getFolderChildren.mockResolvedValue([folder('f1'), folder('f2')]);
    await i18n.changeLanguage('zh');
    renderBookmarksPage();
    await screen.findByText('title f2');
    await waitFor(() => expect(api.getFolders).toHaveBeenCalled());
    await act(async () => {});
    fireEvent.drop(row('title f2'), {
      dataTransfer: { getData: () => JSON.stringify({ bookmarkIds: ['f1'], sourceIndex: 0 }) },
      clientY: 0,
    });
    expect(api.moveBookmark).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith('不能将文件夹移动到它自身或它的子文件夹中。');
  });
});

describe('the list by keyboard', () => {
  it('takes the focus, moves its active option with the arrows, opens with Enter and selects with Space', async () => {
    api.getFolderChildren.mockResolvedValue([folder('f'), bookmark('a'), bookmark('b')]);
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    renderBookmarksPage();
    await screen.findByText('title b');
    const list = screen.getByRole('listbox');
    expect(list.tabIndex).toBe(0);
    const activeText = () => document.getElementById(list.getAttribute('aria-activedescendant')!)?.textContent;
    fireEvent.focus(list);
    expect(activeText()).toContain('title f');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(activeText()).toContain('title b');
    expect(screen.getAllByRole('option').map((o) => o.getAttribute('aria-selected'))).toEqual(['false', 'false', 'true']);
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(open).toHaveBeenCalledWith('https://example.com/b', '_blank', 'noopener,noreferrer');
    act(() => useBookmarkViewStore.getState().enterEditMode());
    fireEvent.keyDown(list, { key: ' ' });
    fireEvent.keyDown(list, { key: 'Home' });
    fireEvent.keyDown(list, { key: ' ' });
    expect(useBookmarkViewStore.getState().selectedIds).toEqual(['b', 'f']);
    expect(list.getAttribute('aria-multiselectable')).toBe('true');
    act(() => useBookmarkViewStore.getState().exitEditMode());
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(useBookmarkViewStore.getState().currentFolderId).toBe('f');
    open.mockRestore();
  });
});

describe('selecting', () => {
  it('a tag chip selects its row instead of opening the tag view', async () => {
    api.getFolderChildren.mockResolvedValue([bookmark('a', { tags: [{ id: 't', name: 'news', color: null } as never] })]);
    renderBookmarksPage();
    await screen.findByText('title a');
    act(() => useBookmarkViewStore.getState().enterEditMode());
    fireEvent.click(screen.getByText('news'));
    expect(useBookmarkViewStore.getState().viewMode).toBe('folder');
    expect(useBookmarkViewStore.getState().selectedIds).toEqual(['a']);
  });

  it('the toolbar deletes a selection made in another folder', async () => {
    api.getFolderChildren.mockImplementation(async (_space: string, id: string | null) =>
      id === null ? [folder('f'), bookmark('a'), bookmark('b')] : [bookmark('c', { parentId: 'f' })],
    );
    renderBookmarksPage();
    await screen.findByText('title a');
    act(() => useBookmarkViewStore.getState().enterEditMode());
    fireEvent.click(row('title a'));
    fireEvent.click(row('title b'));
    act(() => useBookmarkViewStore.getState().setCurrentFolder('f'));
    await screen.findByText('title c');
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('alertdialog');
    await within(dialog).findByText('Are you sure you want to delete 2 selected items?');
    expect((within(dialog).getByRole('button', { name: 'Delete' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('what an item and a list look like', () => {
  it.each([
    ['favorites', 'No favorites yet'],
    ['recently-added', 'No recently added bookmarks'],
    ['folder', 'This folder is empty'],
  ] as const)('an empty %s list says what it is', async (view, text) => {
    api.getFavorites.mockResolvedValue([]);
    api.getRecentlyAdded.mockResolvedValue([]);
    useBookmarkViewStore.getState().setViewMode(view);
    renderBookmarksPage();
    await screen.findByText(text);
    if (view !== 'folder') expect(screen.queryByText('This folder is empty')).toBeNull();
  });

  it('a favicon that fails to load gives way to the letter of the site', async () => {
    api.getFolderChildren.mockResolvedValue([bookmark('a', { url: 'https://www.github.com/x', favicon: 'https://broken.example/icon.png' })]);
    const { container } = renderBookmarksPage();
    await screen.findByText('title a');
    fireEvent.error(container.querySelector('img[src="https://broken.example/icon.png"]')!);
    expect((await screen.findByTestId('favicon-letter')).textContent).toBe('G');
  });

  it('breadcrumb entries carry their full name', async () => {
    api.getBookmark.mockImplementation(async (id: string) =>
      id === 'deep' ? folder('deep', { title: 'Long folder name deep down', parentId: 'top' }) : folder('top', { title: 'Top level folder' }),
    );
    api.getFolders.mockResolvedValue({
      folders: [
        folderSummary('top', null, { folderCount: 1, title: 'Top level folder' }),
        folderSummary('deep', 'top', { title: 'Long folder name deep down' }),
      ],
      favorites: 0,
    });
    act(() => useBookmarkViewStore.getState().setCurrentFolder('deep'));
    renderBookmarksPage();
    const nav = await screen.findByRole('navigation', { name: 'breadcrumb' });
    await within(nav).findByTitle('Long folder name deep down');
    expect(within(nav).getByTitle('Top level folder')).toBeTruthy();
  });
});

describe('the add and edit dialog', () => {
  const openAdd = async (config: AiConfig) => {
    api.getAiConfig.mockResolvedValue(config);
    useAiConfigStore.setState({ config: null });
    render(<AddEditBookmarkDialog />);
    act(() => useBookmarkViewStore.getState().openAddDialog('bookmark', null));
    fireEvent.change(await screen.findByLabelText(/^Title/), { target: { value: 'T' } });
    fireEvent.change(screen.getByLabelText(/^URL/), { target: { value: 'https://example.com' } });
  };

  it('AI buttons are off with a hint where to set AI up, and on once it is', async () => {
    await openAdd({ apiUrl: 'https://api.openai.com/v1', apiKey: '', modelName: 'gpt-4o-mini' });
    const title = await screen.findByRole('button', { name: /^Generate Title with AI: AI is not configured yet/ });
    expect((title as HTMLButtonElement).disabled).toBe(true);
    expect(title.getAttribute('aria-label')).toContain('Settings → AI Configuration');
    const tags = screen.getAllByRole('button', { name: /AI is not configured yet/ });
    expect(tags).toHaveLength(2);
    expect(tags.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    act(() => useAiConfigStore.setState({ config: { apiUrl: 'http://localhost:11434/v1', apiKey: 'ollama', modelName: 'llama3.2' } }));
    expect(screen.queryAllByRole('button', { name: /AI is not configured yet/ })).toHaveLength(0);
  });

  it('a field check goes away once the field is filled in', async () => {
    await openAdd({ apiUrl: 'u', apiKey: 'k', modelName: 'm' });
    fireEvent.change(screen.getByLabelText(/^Title/), { target: { value: '  ' } });
    fireEvent.submit(screen.getByLabelText(/^Title/).closest('form')!);
    expect((await screen.findByRole('alert')).textContent).toBe(i18n.t('common:validation.titleRequired'));
    fireEvent.change(screen.getByLabelText(/^Title/), { target: { value: 'Filled' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('the rename dialog drops its empty-name message once a name is typed', async () => {
    render(<RenameTagDialog open tagName="news" onClose={() => {}} onConfirm={async () => {}} />);
    const input = await screen.findByLabelText('新名称');
    fireEvent.change(input, { target: { value: ' ' } });
    fireEvent.submit(input.closest('form')!);
    expect((await screen.findByRole('alert')).textContent).toBe('标签名称不能为空');
    fireEvent.change(input, { target: { value: 'headlines' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
