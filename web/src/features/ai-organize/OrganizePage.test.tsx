import { describe, expect, it, vi } from 'vitest';
import { deferred } from '@/test/deferred';

// Rendering a whole page can be slow on a loaded machine.
vi.setConfig({ testTimeout: 30000 });
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import i18n from '@/i18n';
import { useSpaceStore } from '@/stores/space';
import { getBookmarkTree } from '@/api';
import OrganizePage from './OrganizePage';

const node = (id: string, title: string) => ({ id, title, isFolder: false, children: [] });

vi.mock('@/api', async (original) => ({
  ...(await original<typeof import('@/api')>()),
  getBookmarkTree: vi.fn(async () => [node('a', 'Alpha'), node('b', 'Beta')]),
}));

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
    render(
      <MemoryRouter>
        <OrganizePage />
      </MemoryRouter>,
    );
    await screen.findAllByText('Alpha', {}, { timeout: 15000 });
    fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start Analysis' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }, { timeout: 15000 }));
    // The app is told to drop the request under way.
    expect(window.__TESSARAVINE__!.invoke).toHaveBeenCalledWith('ai_organize_cancel', {});
    fireEvent.click(await screen.findByRole('button', { name: 'Start Analysis' }, { timeout: 15000 }));
    await screen.findByRole('button', { name: 'Cancel' }, { timeout: 15000 });

    const result = (name: string) => ({ suggestedStructure: [{ name, children: [], bookmarkIds: ['a'] }], bookmarkMoves: [{ bookmarkId: 'a', targetPath: [name] }] });
    runs[0].resolve(result('From the cancelled run'));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText('From the cancelled run')).toBeNull();
    runs[1].resolve(result('From the current run'));
    await waitFor(() => expect(screen.getByText('From the current run')).toBeTruthy(), { timeout: 15000 });
    expect(screen.queryByText('From the cancelled run')).toBeNull();
  });

  it('after an apply, Continue Organizing starts from the folders as they are now', async () => {
    await i18n.changeLanguage('en');
    useSpaceStore.setState({ currentSpaceId: 's1' });
    // Before the apply both bookmarks sit at the top; the apply files Alpha under Greek.
    let tree: unknown[] = [node('a', 'Alpha'), node('b', 'Beta')];
    vi.mocked(getBookmarkTree).mockImplementation(async () => tree as never);
    window.__TESSARAVINE__ = {
      invoke: vi.fn(async (cmd: string) => {
        if (cmd === 'ai_organize_analyze') {
          return { suggestedStructure: [{ name: 'Greek', children: [], bookmarkIds: ['a'] }], bookmarkMoves: [{ bookmarkId: 'a', targetPath: ['Greek'] }] };
        }
        if (cmd === 'ai_organize_apply') {
          tree = [{ id: 'g', title: 'Greek', isFolder: true, children: [node('a', 'Alpha')] }, node('b', 'Beta')];
          return { foldersCreated: 1, bookmarksMoved: 1 };
        }
        throw { code: 'X', message: cmd };
      }),
      listen: async () => () => {},
    };
    render(
      <MemoryRouter>
        <OrganizePage />
      </MemoryRouter>,
    );
    const analyse = async () => {
      await screen.findAllByText('Alpha', {}, { timeout: 15000 });
      fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
      fireEvent.click(screen.getByRole('button', { name: 'Start Analysis' }));
      return screen.findByTestId('organize-before', {}, { timeout: 15000 });
    };
    const before = await analyse();
    expect(within(before).queryByText('Greek')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Confirm Apply' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Continue Organizing' }, { timeout: 15000 }));
    const again = await analyse();
    expect(within(again).getByText('Greek')).toBeTruthy();
    expect(within(again).getByText('Alpha')).toBeTruthy();
  });
});
