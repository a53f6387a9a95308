import { describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import '@/i18n';
import { useSettingsStore } from '@/stores/settings';
import { App } from './App';
import { isNavItemActive } from './Sidebar';
import { resolveTheme } from './useTheme';

describe('App', () => {
  it('reloads the bookmark views on a bookmark_added notice only', async () => {
    const listeners = new Map<string, (e: { event: string; payload: unknown }) => void>();
    window.__TESSARAVINE__ = {
      invoke: vi.fn().mockResolvedValue(null),
      listen: async (name, handler) => {
        listeners.set(name, handler);
        return () => listeners.delete(name);
      },
    };
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    useSettingsStore.setState({ hasCompletedOnboarding: true });
    const view = render(
      <MemoryRouter>
        <App />
      </MemoryRouter>,
    );
    await act(async () => undefined);
    const before = useSettingsStore.getState().bookmarkRefreshTrigger;
    const emit = (payload: unknown) => listeners.get('native-host-event')!({ event: 'native-host-event', payload });
    act(() => emit({ type: 'other' }));
    expect(useSettingsStore.getState().bookmarkRefreshTrigger).toBe(before);
    act(() => emit({ type: 'bookmark_added' }));
    expect(useSettingsStore.getState().bookmarkRefreshTrigger).toBe(before + 1);
    view.unmount();
    expect(listeners.has('native-host-event')).toBe(false);
  });

  it('shows only onboarding before it is completed', () => {
    useSettingsStore.setState({ hasCompletedOnboarding: false });
    render(
      <MemoryRouter initialEntries={['/settings/backup']}>
        <App />
      </MemoryRouter>,
    );
    expect(screen.queryByRole('banner')).toBeNull();
    // four starting points, the start button and the help link
    expect(screen.getAllByRole('button')).toHaveLength(6);
  });
});

it.each([
  ['/', '/', true],
  ['/', '/settings', false],
  ['/ai', '/ai/organize', false],
  ['/settings', '/settings/about', true],
  ['/settings', '/settingsx', false],
])('nav entry %s on %s is active: %s', (item, path, active) => {
  expect(isNavItemActive(item, path)).toBe(active);
});

it("resolveTheme follows the media query only for 'system'", () => {
  window.matchMedia = vi.fn().mockReturnValue({ matches: true }) as unknown as typeof window.matchMedia;
  expect(resolveTheme('system')).toBe('dark');
  expect(resolveTheme('light')).toBe('light');
});
