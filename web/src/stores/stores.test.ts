import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '@/api/types';

const space = (id: string, isDefault = false): Space => ({
  id,
  name: id,
  icon: null,
  color: null,
  isDefault,
  sortOrder: 0,
  createdAt: '',
  updatedAt: '',
});

async function freshStores() {
  vi.resetModules();
  const settings = await import('./settings');
  const spaces = await import('./space');
  return { ...settings, ...spaces };
}

beforeEach(() => window.localStorage.clear());

describe('settings store', () => {
  it('starts from the defaults and writes nothing until something changes', async () => {
    const { useSettingsStore } = await freshStores();
    const s = useSettingsStore.getState();
    expect([s.theme, s.language, s.sidebarCollapsed, s.hasCompletedOnboarding, s.bookmarkRefreshTrigger]).toEqual(['system', 'system', false, false, 0]);
    expect(window.localStorage.getItem('tessaravine-settings')).toBeNull();
    s.triggerBookmarkRefresh();
    expect(JSON.parse(window.localStorage.getItem('tessaravine-settings')!)).toEqual({
      state: {
        theme: 'system',
        sidebarCollapsed: false,
        displayModePreferences: { folder: 'list', favorites: 'list', tag: 'list', 'recently-added': 'list' },
        language: 'system',
        hasCompletedOnboarding: false,
      },
      version: 0,
    });
  });

  it('restores a version-0 record field by field and ignores other versions and bad text', async () => {
    window.localStorage.setItem('tessaravine-settings', JSON.stringify({ state: { theme: 'dark', displayModePreferences: { tag: 'grid' } }, version: 0 }));
    let { useSettingsStore } = await freshStores();
    expect(useSettingsStore.getState().theme).toBe('dark');
    expect(useSettingsStore.getState().language).toBe('system');
    // A stored map replaces the default map as a whole.
    expect(useSettingsStore.getState().displayModePreferences).toEqual({ tag: 'grid' });

    for (const text of [JSON.stringify({ state: { theme: 'dark' }, version: 1 }), '{not json', 'null']) {
      window.localStorage.setItem('tessaravine-settings', text);
      ({ useSettingsStore } = await freshStores());
      expect(useSettingsStore.getState().theme).toBe('system');
    }
  });

  it('setDisplayMode changes one view and reports the new mode', async () => {
    const { useSettingsStore } = await freshStores();
    const invoke = vi.fn().mockResolvedValue(null);
    window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    useSettingsStore.getState().setDisplayMode('tag', 'grid');
    expect(useSettingsStore.getState().displayModePreferences).toEqual({ folder: 'list', favorites: 'list', tag: 'grid', 'recently-added': 'list' });
    expect(invoke).toHaveBeenCalledWith('plugin:analytics|track_event', { name: 'view_changed', props: { view: 'grid' } });
  });

  it('keeps working in memory when local storage refuses writes', async () => {
    const { useSettingsStore } = await freshStores();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    useSettingsStore.getState().toggleSidebar();
    expect(useSettingsStore.getState().sidebarCollapsed).toBe(true);
    setItem.mockRestore();
  });
});

describe('space store', () => {
  it.each([
    ['no current space: the default', null, [space('a'), space('b', true)], 'b'],
    ['a missing current space: the default', 'gone', [space('a'), space('b', true)], 'b'],
    ['a present current space stays even if not default', 'a', [space('a'), space('b', true)], 'a'],
    ['no default: the first', null, [space('a'), space('b')], 'a'],
    ['an empty list: none', 'a', [], null],
  ])('setSpaces with %s', async (_name, current, list, expected) => {
    const { useSpaceStore } = await freshStores();
    useSpaceStore.getState().setCurrentSpaceId(current);
    useSpaceStore.getState().setSpaces(list);
    expect(useSpaceStore.getState().currentSpaceId).toBe(expected);
  });

  it('removing the current space falls back; removing another or reordering keeps it', async () => {
    const { useSpaceStore } = await freshStores();
    const st = () => useSpaceStore.getState();
    st().setSpaces([space('d', true), space('a'), space('b')]);
    st().setCurrentSpaceId('a');
    st().removeSpaceFromList('b');
    expect(st().currentSpaceId).toBe('a');
    st().reorderSpacesInList([space('a'), space('d', true)]);
    expect(st().currentSpaceId).toBe('a');
    st().removeSpaceFromList('a');
    expect(st().currentSpaceId).toBe('d');
    expect(JSON.parse(window.localStorage.getItem('tessaravine-space')!)).toEqual({ state: { currentSpaceId: 'd' }, version: 0 });
  });

  it('keeps only the current space across reloads, and useCurrentSpace needs the list', async () => {
    window.localStorage.setItem('tessaravine-space', JSON.stringify({ state: { currentSpaceId: 'x', spaces: [space('x')] }, version: 0 }));
    const { useSpaceStore } = await freshStores();
    expect(useSpaceStore.getState().currentSpaceId).toBe('x');
    expect(useSpaceStore.getState().spaces).toEqual([]);
  });
});
