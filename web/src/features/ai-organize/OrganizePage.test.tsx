import { describe, expect, it, vi } from 'vitest';
import { deferred } from '@/test/deferred';

import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import i18n from '@/i18n';
import { useSpaceStore } from '@/stores/space';
import { getFolderChildren, getFolders } from '@/api';
import OrganizePage from './OrganizePage';

const node = (id: string, title: string, parentId: string | null = null, isFolder = false) => ({ id, title, parentId, isFolder });

vi.mock('@/api', async (original) => ({
  ...(await original<typeof import('@/api')>()),
  getFolders: vi.fn(async () => ({ folders: [], favorites: 0 })),
  getFolderChildren: vi.fn(async () => [node('a', 'Alpha'), node('b', 'Beta')]),
}));

const renderPage = () =>
  render(
    <MemoryRouter>
      <OrganizePage />
    </MemoryRouter>,
  );

describe('organise page', () => {
  it('a cancelled analysis never lands in the one started after it', async () => {
    await i18n.changeLanguage('en');
    useSpaceStore.setState({ currentSpaceId: 's1' });
    const runs = [deferred<unknown>(), deferred<unknown>()];
    let call = 0;
    window.__TESSARAVINE__ = {
      invoke: vi.fn(async (cmd: string) => {
        if (cmd === 'ai_organize_analyze') return runs[call++].promise;
        throw { code: 'X', message: cmd };
      }),
      listen: async () => () => {},
    };
    renderPage();
    await screen.findAllByText('Alpha');
    fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start Analysis' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    // The app is told to drop the request under way.
    expect(window.__TESSARAVINE__!.invoke).toHaveBeenCalledWith('ai_organize_cancel', {});
    fireEvent.click(await screen.findByRole('button', { name: 'Start Analysis' }));
    await screen.findByRole('button', { name: 'Cancel' });

    const result = (name: string) => ({
      suggestedStructure: [{ name, children: [], bookmarkIds: ['a'] }],
      bookmarkMoves: [{ bookmarkId: 'a', targetPath: [name] }],
    });
    runs[0].resolve(result('From the cancelled run'));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText('From the cancelled run')).toBeNull();
    runs[1].resolve(result('From the current run'));
    await waitFor(() => expect(screen.getByText('From the current run')).toBeTruthy());
    expect(screen.queryByText('From the cancelled run')).toBeNull();
  });

  it('after an apply, Continue Organizing starts from the folders as they are now', async () => {
    await i18n.changeLanguage('en');
    useSpaceStore.setState({ currentSpaceId: 's1' });
    // Before the apply both bookmarks sit at the top; the apply files Alpha under Greek.
    let top: unknown[] = [node('a', 'Alpha'), node('b', 'Beta')];
    let folders: unknown[] = [];
    vi.mocked(getFolderChildren).mockImplementation(async (_space, folder) => (folder === 'g' ? [node('a', 'Alpha', 'g')] : top) as never);
    vi.mocked(getFolders).mockImplementation(async () => ({ folders, favorites: 0 }) as never);
    window.__TESSARAVINE__ = {
      invoke: vi.fn(async (cmd: string) => {
        if (cmd === 'ai_organize_analyze') {
          return { suggestedStructure: [{ name: 'Greek', children: [], bookmarkIds: ['a'] }], bookmarkMoves: [{ bookmarkId: 'a', targetPath: ['Greek'] }] };
        }
        if (cmd === 'ai_organize_apply') {
          top = [node('g', 'Greek', null, true), node('b', 'Beta')];
          folders = [{ id: 'g', parentId: null, title: 'Greek', sortOrder: 0, bookmarkCount: 1, folderCount: 0 }];
          return { foldersCreated: 1, bookmarksMoved: 1 };
        }
        throw { code: 'X', message: cmd };
      }),
      listen: async () => () => {},
    };
    renderPage();
    const analyse = async (shown: string) => {
      await screen.findAllByText(shown);
      fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
      fireEvent.click(screen.getByRole('button', { name: 'Start Analysis' }));
      return screen.findByTestId('organize-before');
    };
    const before = await analyse('Alpha');
    expect(within(before).queryByText('Greek')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Confirm Apply' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Continue Organizing' }));
    const again = await analyse('Greek');
    expect(within(again).getByText('Greek')).toBeTruthy();
    expect(await within(again).findByText('Alpha')).toBeTruthy();
  });

  it('switching the space drops the choice made in the space before', async () => {
    await i18n.changeLanguage('en');
    useSpaceStore.setState({ currentSpaceId: 's1' });
    vi.mocked(getFolders).mockImplementation(async () => ({ folders: [], favorites: 0 }));
    vi.mocked(getFolderChildren).mockImplementation(async (space) => (space === 's1' ? [node('a', 'Alpha'), node('b', 'Beta')] : [node('z', 'Zeta')]) as never);
    const invoke = vi.fn(async (cmd: string, _args?: unknown) => {
      throw { code: 'X', message: cmd };
    });
    window.__TESSARAVINE__ = { invoke, listen: async () => () => {} };
    renderPage();
    await screen.findAllByText('Alpha');
    fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
    expect(screen.getByText('Selected: 2 items (approx. 2 bookmarks)')).toBeTruthy();
    act(() => useSpaceStore.setState({ currentSpaceId: 's2' }));
    await screen.findAllByText('Zeta');
    expect(screen.queryByText(/Selected: 2 items/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start Analysis' }));
    await waitFor(() => expect(invoke).toHaveBeenCalledWith('ai_organize_analyze', expect.anything()));
    expect(invoke.mock.calls.find(([cmd]) => cmd === 'ai_organize_analyze')?.[1]).toMatchObject({ bookmarkIds: ['z'] });
  });
});
