import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiDelete, apiGet, apiPost, getApiToken, initApiBase, resetClientForTests } from './client';
import { deleteBookmark, getBookmarkPaths, toggleFavorite } from './bookmarks';
import { getFolderChildren } from './folders';

type Call = { url: string; init: RequestInit };
let calls: Call[];

function reply(status: number, body?: string) {
  return vi.fn(async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    return new Response(status === 204 ? null : (body ?? ''), { status, headers: { 'Content-Type': 'application/json' } });
  });
}

beforeEach(() => {
  calls = [];
  resetClientForTests();
  window.__TESSARAVINE_API_TOKEN__ = 'tok';
});
afterEach(() => vi.unstubAllGlobals());

describe('requests', () => {
  it('skips null and absent query values and writes false and 0 as text', async () => {
    vi.stubGlobal('fetch', reply(200, '[]'));
    await apiGet('/bookmarks', { space_id: null, include_folders: false, limit: 0, tag: undefined, q: 'a b&c' });
    expect(calls[0].url).toBe('http://127.0.0.1:19528/api/bookmarks?include_folders=false&limit=0&q=a+b%26c');
  });

  it('sends the token and JSON type on every method; bodies only for POST and PATCH', async () => {
    vi.stubGlobal('fetch', reply(204));
    await toggleFavorite('b1');
    await deleteBookmark('b2');
    expect(calls[0].init.body).toBe('{}');
    expect(calls[1].init.method).toBe('DELETE');
    expect(calls[1].init.body).toBeUndefined();
    for (const { init } of calls) {
      expect(init.headers).toEqual({ 'Content-Type': 'application/json', 'X-API-Token': 'tok' });
    }
  });

  it('asks for the root children only for a null folder id', async () => {
    vi.stubGlobal('fetch', reply(200, '[]'));
    await getFolderChildren('s', null);
    await getFolderChildren('s', '');
    expect(calls.map((c) => c.url)).toEqual([
      'http://127.0.0.1:19528/api/folders/root/children?space_id=s',
      'http://127.0.0.1:19528/api/folders//children?space_id=s',
    ]);
  });

  it('sends nothing for an empty path list', async () => {
    vi.stubGlobal('fetch', reply(200, '{}'));
    expect(await getBookmarkPaths([])).toEqual({});
    expect(calls).toHaveLength(0);
  });
});

describe('replies', () => {
  it.each([
    [401, '{"code":"X","message":"server text"}', 'UNAUTHORIZED', 'API authentication failed. Please refresh the page.'],
    [400, '{"code":"VALIDATION_ERROR","message":"Title is required"}', 'VALIDATION_ERROR', 'Title is required'],
    [500, '{}', 'UNKNOWN_ERROR', 'Unknown error'],
    [404, '{"code":"","message":""}', 'UNKNOWN_ERROR', 'Unknown error'],
  ])('status %i %s gives %s', async (status, body, code, message) => {
    vi.stubGlobal('fetch', reply(status, body));
    const error = await apiPost('/x', {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', code, message });
  });

  it('gives nothing for 204 and fails with the parse error for a non-JSON body', async () => {
    vi.stubGlobal('fetch', reply(204));
    await expect(apiDelete('/spaces/1')).resolves.toBeUndefined();
    vi.stubGlobal('fetch', reply(200, '<html>'));
    await expect(apiGet('/spaces')).rejects.toBeInstanceOf(SyntaxError);
  });

  it('passes a network failure through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(failure));
    await expect(apiGet('/spaces')).rejects.toBe(failure);
  });
});

describe('token and base', () => {
  it('fails before sending anything when the browser page has no token', async () => {
    delete window.__TESSARAVINE_API_TOKEN__;
    vi.stubGlobal('fetch', reply(200, '[]'));
    await expect(apiGet('/spaces')).rejects.toThrow('API token not found. Please access through the application.');
    expect(calls).toHaveLength(0);
  });

  it('asks the desktop app once for the token and takes the port from get_app_info', async () => {
    const invoke = vi.fn(async (cmd: string) => (cmd === 'get_api_token' ? 'desk' : { httpPort: 19530 }));
    window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
    vi.stubGlobal('fetch', reply(200, '[]'));
    await initApiBase();
    await apiGet('/spaces');
    await getApiToken();
    expect(calls[0].url).toBe('http://127.0.0.1:19530/api/spaces');
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'get_api_token')).toHaveLength(1);
  });

  it('keeps the default base when get_app_info fails, and retries a failed token command', async () => {
    const invoke = vi.fn().mockRejectedValue({ code: 'X', message: 'no' });
    window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await initApiBase();
    await expect(getApiToken()).rejects.toEqual({ code: 'X', message: 'no' });
    invoke.mockResolvedValue('late');
    await expect(getApiToken()).resolves.toBe('late');
    vi.stubGlobal('fetch', reply(200, '[]'));
    await apiGet('/spaces');
    expect(calls[0].url).toBe('http://127.0.0.1:19528/api/spaces');
  });
});
