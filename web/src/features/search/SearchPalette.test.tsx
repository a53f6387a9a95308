import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { Bookmark } from '@/api';
import '@/i18n';
import { useSpaceStore } from '@/stores/space';
import SearchPalette from './SearchPalette';

const api = vi.hoisted(() => ({ searchBookmarks: vi.fn(), getBookmarkPaths: vi.fn() }));
vi.mock('@/api', async (orig) => ({ ...(await orig<object>()), ...api }));

const result = (i: number) => ({ id: `b${i}`, title: `Result ${i}`, url: `https://example.com/${i}`, isFolder: false, parentId: null }) as Bookmark;

describe('search palette keyboard', () => {
  it('the highlighted row is the active option and is scrolled into view', async () => {
    vi.useFakeTimers();
    useSpaceStore.setState({ currentSpaceId: 's1' });
    api.searchBookmarks.mockResolvedValue(Array.from({ length: 20 }, (_, i) => result(i)));
    api.getBookmarkPaths.mockResolvedValue({});
    const scrolled: string[] = [];
    const scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this.id);
    });
    Element.prototype.scrollIntoView = scrollIntoView;
    render(
      <MemoryRouter>
        <SearchPalette />
      </MemoryRouter>,
    );
    const box = screen.getByRole('combobox');
    fireEvent.change(box, { target: { value: 'result' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(350);
    });
    vi.useRealTimers();
    expect(await screen.findAllByTestId('search-result')).toHaveLength(20);
    const list = screen.getByRole('listbox');
    expect(box.getAttribute('aria-controls')).toBe(list.id);
    for (let i = 0; i < 15; i++) fireEvent.keyDown(box, { key: 'ArrowDown' });
    const active = document.getElementById(box.getAttribute('aria-activedescendant')!)!;
    expect(active.getAttribute('role')).toBe('option');
    expect(active.getAttribute('aria-selected')).toBe('true');
    expect(active.textContent).toContain('Result 15');
    expect(scrolled.at(-1)).toBe(active.id);
    // Wrapping to the top brings the first row back into view.
    for (let i = 0; i < 5; i++) fireEvent.keyDown(box, { key: 'ArrowDown' });
    expect(document.getElementById(box.getAttribute('aria-activedescendant')!)!.textContent).toContain('Result 0');
    expect(scrolled.at(-1)).toBe(screen.getAllByRole('option')[0].id);
  });
});
