import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useUpdateStore } from '@/stores/update';
import {
  checkForUpdate,
  closeModal,
  resetStartupCheckForTests,
  retry,
  skipVersion,
  startDownloadAndInstall,
  updateFailureText,
  useStartupUpdateCheck,
} from '@/stores/updater';
import i18n from '@/i18n';

type Handler = (cmd: string, args: Record<string, unknown>) => unknown;

function mockBridge(handler: Handler) {
  const listeners = new Map<string, (e: { event: string; payload: unknown }) => void>();
  // Arguments travel as JSON, as through the real bridge.
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => handler(cmd, JSON.parse(JSON.stringify(args))));
  window.__TESSARAVINE__ = {
    invoke,
    listen: async (name, handler) => {
      listeners.set(name, handler);
      return () => listeners.delete(name);
    },
  };
  const emit = (name: string, payload: unknown) => listeners.get(name)?.({ event: name, payload });
  return { invoke, emit };
}

const release = { rid: 3, currentVersion: '1.9.4', version: '2.0.0', body: 'notes' };

beforeEach(() => {
  useUpdateStore.getState().reset();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'debug').mockImplementation(() => undefined);
});

describe('checkForUpdate', () => {
  it('is skipped in a browser', async () => {
    expect(await checkForUpdate()).toEqual({ status: 'skipped' });
    expect(useUpdateStore.getState().status).toBe('idle');
  });

  it.each([
    ['no release', () => null, false, { status: 'latest' }],
    ['a release', () => release, false, { status: 'available', version: '2.0.0' }],
    ['a failure as text keeps its reason', () => Promise.reject('network down'), false, { status: 'error', message: 'network down' }],
    ['a failure with nothing to say', () => Promise.reject(undefined), false, { status: 'error', message: '未知错误' }],
    ['a failure as Error', () => Promise.reject(new Error('bad manifest')), false, { status: 'error', message: 'bad manifest' }],
    ['a failure as a command record', () => Promise.reject({ code: 'UPDATER', message: 'no https' }), false, { status: 'error', message: 'no https' }],
  ])('%s', async (_name, reply, force, expected) => {
    mockBridge((cmd) => (cmd === 'plugin:updater|check' ? reply() : null));
    expect(await checkForUpdate(force)).toEqual(expected);
    const s = useUpdateStore.getState();
    expect(s.showUpdateModal).toBe(expected.status === 'available');
    expect(s.status).toBe(expected.status === 'available' ? 'available' : 'idle');
  });

  it('a skipped version is offered only when forced; a release without notes gets the fixed text', async () => {
    window.localStorage.setItem('tessaravine_version_skipped', '2.0.0');
    mockBridge(() => ({ ...release, body: '' }));
    expect(await checkForUpdate()).toEqual({ status: 'skipped' });
    expect(await checkForUpdate(true)).toEqual({ status: 'available', version: '2.0.0' });
    expect(useUpdateStore.getState().updateInfo).toEqual({ version: '2.0.0', notes: '暂无更新说明', currentVersion: '1.9.4' });
  });
});

describe('download and install', () => {
  it("follows the channel's events, then restarts", async () => {
    const { invoke, emit } = mockBridge((cmd, args) => {
      if (cmd === 'plugin:updater|check') return release;
      if (cmd === 'plugin:updater|download_and_install') {
        const channel = args.onEvent as unknown as string;
        emit(channel, { event: 'Started', data: { contentLength: 4000 } });
        emit(channel, { event: 'Progress', data: { chunkLength: 1000 } });
        emit(channel, { event: 'Progress', data: { chunkLength: 1010 } });
        expect(useUpdateStore.getState().progress).toEqual({ downloaded: 2010, total: 4000, percent: 50 });
        expect(useUpdateStore.getState().status).toBe('downloading');
        emit(channel, { event: 'Finished' });
        expect(useUpdateStore.getState().status).toBe('installing');
        return null;
      }
      return null;
    });
    await checkForUpdate();
    await startDownloadAndInstall();
    const cmds = invoke.mock.calls.map(([cmd]) => cmd);
    expect(cmds.at(-1)).toBe('plugin:process|restart');
    const download = invoke.mock.calls.find(([cmd]) => cmd === 'plugin:updater|download_and_install')!;
    expect(JSON.parse(JSON.stringify(download[1]))).toEqual({ onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/), rid: 3 });
  });

  it('without a size the percent stays 0; a failure shows the error, and retry checks again ignoring the skip', async () => {
    window.localStorage.setItem('tessaravine_version_skipped', '2.0.0');
    const { emit } = mockBridge((cmd, args) => {
      if (cmd === 'plugin:updater|check') return release;
      if (cmd === 'plugin:updater|download_and_install') {
        emit(args.onEvent as unknown as string, { event: 'Started', data: {} });
        emit(args.onEvent as unknown as string, { event: 'Progress', data: { chunkLength: 700 } });
        return Promise.reject('truncated download');
      }
      return null;
    });
    await checkForUpdate(true);
    await startDownloadAndInstall();
    const s = useUpdateStore.getState();
    expect(s.progress).toEqual({ downloaded: 700, total: null, percent: 0 });
    expect([s.status, s.errorMessage]).toEqual(['error', '未知错误']);
    expect(await retry()).toEqual({ status: 'available', version: '2.0.0' });
    expect(useUpdateStore.getState().errorMessage).toBeNull();
  });

  it('close does nothing while busy; skip stores the version and closes', async () => {
    mockBridge(() => release);
    await checkForUpdate();
    useUpdateStore.getState().setStatus('downloading');
    closeModal();
    expect(useUpdateStore.getState().showUpdateModal).toBe(true);
    useUpdateStore.getState().setStatus('available');
    skipVersion();
    expect(useUpdateStore.getState().showUpdateModal).toBe(false);
    expect(window.localStorage.getItem('tessaravine_version_skipped')).toBe('2.0.0');
    expect(useUpdateStore.getState().updateInfo?.version).toBe('2.0.0');
  });
});

it('the start-up check runs once, 2 s after mounting, and not if the shell went away', async () => {
  vi.useFakeTimers();
  try {
    resetStartupCheckForTests();
    const { invoke } = mockBridge(() => null);
    const first = renderHook(() => useStartupUpdateCheck());
    first.unmount();
    await act(async () => vi.advanceTimersByTime(3000));
    expect(invoke).not.toHaveBeenCalled();
    renderHook(() => useStartupUpdateCheck());
    await act(async () => vi.advanceTimersByTime(1999));
    expect(invoke).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(invoke).toHaveBeenCalledWith('plugin:updater|check', {});
    renderHook(() => useStartupUpdateCheck());
    await act(async () => vi.advanceTimersByTime(3000));
    expect(invoke).toHaveBeenCalledTimes(1);
  } finally {
    vi.useRealTimers();
  }
});

describe('updateFailureText', () => {
  // A build without updater settings says so, in the interface's language.
  it.each([
    ['en', 'no update endpoint is configured in this build', 'No update service is configured in this build'],
    ['zh', 'no update endpoint is configured in this build', '此版本未配置更新服务'],
    ['en', 'no update public key is configured in this build', 'No update service is configured in this build'],
    ['en', '未知错误', 'Unknown error'],
    ['zh', null, '未知错误'],
    ['en', '', 'Unknown error'],
    ['en', 'connection refused', 'connection refused'],
  ])('%s: %j', async (lang, message, expected) => {
    const t = i18n.getFixedT(lang, 'settings');
    expect(updateFailureText(message, t)).toBe(expected);
  });

  it("the check's reason from a build without an endpoint reaches the text", async () => {
    mockBridge((cmd) => (cmd === 'plugin:updater|check' ? Promise.reject('no update endpoint is configured in this build') : null));
    const result = await checkForUpdate(true);
    expect(result.status).toBe('error');
    const message = result.status === 'error' ? result.message : '';
    expect(updateFailureText(message, i18n.getFixedT('en', 'settings'))).toBe('No update service is configured in this build');
  });
});
