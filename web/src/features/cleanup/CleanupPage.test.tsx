import { describe, expect, it, vi, beforeEach } from 'vitest';

import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import i18n from '@/i18n';
import { listBookmarks, deleteBookmarks } from '@/api';
import { useSpaceStore } from '@/stores/space';
import CleanupPage from './CleanupPage';

vi.mock('@/api', async (original) => ({
  ...(await original<typeof import('@/api')>()),
  listBookmarks: vi.fn(),
  deleteBookmarks: vi.fn(),
}));

const folder = (id: string, parentId: string | null = null) => ({ id, parentId, title: id, isFolder: true });
const show = () =>
  render(
    <MemoryRouter>
      <CleanupPage />
    </MemoryRouter>,
  );

describe('empty folder cleanup', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en');
    useSpaceStore.setState({ currentSpaceId: 's1' });
    vi.mocked(listBookmarks).mockReset();
    vi.mocked(deleteBookmarks).mockReset();
  });

  it('keeps a chosen folder that received a bookmark after the scan', async () => {
    const list = vi.mocked(listBookmarks);
    list.mockResolvedValueOnce([folder('Old'), folder('Busy')] as never);
    list.mockResolvedValueOnce([folder('Old'), folder('Busy'), { id: 'new', parentId: 'Busy', title: 'new', isFolder: false }] as never);
    list.mockResolvedValue([folder('Busy'), { id: 'new', parentId: 'Busy', title: 'new', isFolder: false }] as never);
    vi.mocked(deleteBookmarks).mockResolvedValue(1);
    show();
    fireEvent.click(await screen.findByRole('button', { name: /Delete Selected \(2\)/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Confirm Delete' }));
    await waitFor(() => expect(deleteBookmarks).toHaveBeenCalledWith(['Old']));
    expect((await screen.findByText('Successfully deleted 1 empty folder')).textContent).toBeTruthy();
    expect(screen.getByText('1 folder is no longer empty and was kept')).toBeTruthy();
  });

  it('a failed scan says so instead of reporting no empty folders', async () => {
    vi.mocked(listBookmarks).mockRejectedValue(new Error('down'));
    show();
    expect((await screen.findByRole('alert')).textContent).toContain('Scan failed');
    expect(screen.queryByText('Great! No empty folders found')).toBeNull();
  });
});
