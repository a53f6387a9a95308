import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import i18n from '@/i18n';
import { useSpaceStore } from '@/stores/space';
import ImportPage from './ImportPage';

describe('import page', () => {
  it('a finished import is not started again until a file is chosen anew', async () => {
    await i18n.changeLanguage('en');
    useSpaceStore.setState({ currentSpaceId: 's1', spaces: [{ id: 's1', name: 'Main', icon: null, isDefault: true } as never] });
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === 'select_import_file') return '/home/me/bookmarks.html';
      if (cmd === 'import_bookmarks_from_file') return { success: true, bookmarksCount: 3, foldersCount: 1, skippedCount: 0, error: null, durationMs: 10 };
      return null;
    });
    window.__TESSARAVINE__ = { invoke, listen: async () => () => {} };
    render(
      <MemoryRouter>
        <ImportPage />
      </MemoryRouter>,
    );
    const start = () => screen.getByRole('button', { name: 'Start Import' }) as HTMLButtonElement;
    fireEvent.click((await screen.findAllByRole('button', { name: 'Choose File' }))[0]);
    await waitFor(() => expect(start().disabled).toBe(false));
    fireEvent.click(start());
    await screen.findByText('Import Successful!');
    expect(start().disabled).toBe(true);
    fireEvent.click(start());
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'import_bookmarks_from_file')).toHaveLength(1);
    // Choosing a file again allows another import.
    fireEvent.click(screen.getAllByRole('button', { name: 'Choose File' })[0]);
    await waitFor(() => expect(start().disabled).toBe(false));
    delete window.__TESSARAVINE__;
  });
});
