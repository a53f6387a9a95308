import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '@/test/deferred';
import type { FolderSummary, TagWithCount } from '@/api';
import { buildFolderTree, resetSidebarStore, subtreeIds, useSidebarStore } from './sidebar';

const api = vi.hoisted(() => ({ getFolders: vi.fn(), getAllTags: vi.fn() }));
vi.mock('@/api', async (orig) => ({ ...(await orig<object>()), ...api }));

const f = (id: string, parentId: string | null = null): FolderSummary => ({ id, parentId, title: id, sortOrder: 0, bookmarkCount: 1, folderCount: 0 });
const listOf = (...folders: FolderSummary[]) => ({ folders, favorites: 0 });
const tag = (name: string): TagWithCount => ({ id: name, name, color: null, count: 1 });

beforeEach(() => {
  vi.clearAllMocks();
  resetSidebarStore();
});

describe('folder tree from the depth-first list', () => {
  it('nests each folder under its parent and drops entries whose parent is not above them', () => {
    const { roots, byId } = buildFolderTree([f('a'), f('a1', 'a'), f('a1x', 'a1'), f('b'), f('lost', 'nowhere'), f('lost-child', 'lost')]);
    expect(roots.map((n) => n.id)).toEqual(['a', 'b']);
    expect(roots[0].children[0].children[0].id).toBe('a1x');
    expect(byId.has('lost')).toBe(false);
    expect(byId.has('lost-child')).toBe(false);
    expect([...subtreeIds(byId, 'a')].sort()).toEqual(['a', 'a1', 'a1x']);
    expect(subtreeIds(byId, 'missing').size).toBe(0);
  });
});

describe('useSidebarStore', () => {
  it('shares a load in flight for the same space, and a reply for an earlier space never shows', async () => {
    const slow = deferred<{ folders: FolderSummary[]; favorites: number }>();
    api.getFolders.mockReturnValueOnce(slow.promise).mockResolvedValueOnce(listOf(f('later')));
    const first = useSidebarStore.getState().loadFolders('s1');
    const second = useSidebarStore.getState().loadFolders('s1');
    slow.resolve(listOf(f('shared')));
    await Promise.all([first, second]);
    expect(api.getFolders).toHaveBeenCalledTimes(1);
    expect(useSidebarStore.getState().folders?.map((n) => n.id)).toEqual(['shared']);
    // Once it has answered, the next load asks again.
    await useSidebarStore.getState().loadFolders('s1');
    expect(useSidebarStore.getState().folders?.map((n) => n.id)).toEqual(['later']);

    const other = deferred<TagWithCount[]>();
    api.getAllTags.mockReturnValueOnce(other.promise);
    const pending = useSidebarStore.getState().loadTags('s1');
    // Switching space empties the lists at once.
    api.getFolders.mockResolvedValueOnce(listOf(f('s2 folder')));
    await useSidebarStore.getState().loadFolders('s2');
    other.resolve([tag('from s1')]);
    await pending;
    const s = useSidebarStore.getState();
    expect(s.spaceId).toBe('s2');
    expect(s.tags).toBeNull();
    expect(s.folders?.map((n) => n.id)).toEqual(['s2 folder']);
  });

  it('a failed load keeps what was shown, or shows no folders when nothing was', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    api.getFolders.mockRejectedValueOnce(new Error('down'));
    await useSidebarStore.getState().loadFolders('s1');
    expect(useSidebarStore.getState().folders).toEqual([]);
    api.getFolders.mockResolvedValueOnce(listOf(f('a'))).mockRejectedValueOnce(new Error('down'));
    await useSidebarStore.getState().loadFolders('s1');
    await useSidebarStore.getState().loadFolders('s1');
    expect(useSidebarStore.getState().folders?.map((n) => n.id)).toEqual(['a']);
    expect(errors).toHaveBeenCalledWith('加载文件夹树失败:', expect.any(Error));
    errors.mockRestore();
  });
});
