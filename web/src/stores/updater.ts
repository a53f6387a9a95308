import { useCallback, useEffect, useRef } from 'react';
import { Channel, errorMessage, invoke, isDesktop } from '@/platform/bridge';
import { AnalyticsEvents, trackEvent } from '@/platform/analytics';
import { restartApp } from '@/api/system';
import { readLocal, writeLocal } from '@/stores/persist';
import { useUpdateStore, type UpdateRecord } from '@/stores/update';

export const SKIPPED_VERSION_KEY = 'tessaravine_version_skipped';
export const NO_NOTES_TEXT = '暂无更新说明';
export const UNKNOWN_ERROR_TEXT = '未知错误';
export const STARTUP_CHECK_DELAY_MS = 2000;

export type CheckResult = { status: 'skipped' } | { status: 'latest' } | { status: 'available'; version: string } | { status: 'error'; message: string };

export type DownloadEvent =
  { event: 'Started'; data: { contentLength?: number | null } } | { event: 'Progress'; data: { chunkLength: number } } | { event: 'Finished'; data?: unknown };

// The failure's own reason: the updater service reports its failures as
// plain text (no update endpoint in this build, a network error), which is
// kept rather than replaced by "未知错误".
export function failureReason(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  return errorMessage(error, UNKNOWN_ERROR_TEXT);
}

// Failures the interface can name in its own language; any other reason is
// shown as the service gave it.
const NOT_CONFIGURED = /^no update (endpoint|public key) is configured in this build/;
export const isUpdateServiceMissing = (message: string | null | undefined) => !!message && NOT_CONFIGURED.test(message);

export function updateFailureText(message: string | null | undefined, t: (key: string) => string): string {
  if (!message || message === UNKNOWN_ERROR_TEXT) return t('update.unknownError');
  if (isUpdateServiceMissing(message)) return t('update.notConfigured');
  return message;
}

// Never rejects.
export async function checkForUpdate(force = false): Promise<CheckResult> {
  if (!isDesktop()) return { status: 'skipped' };
  const store = useUpdateStore.getState();
  store.setStatus('checking');
  try {
    const record = await invoke<UpdateRecord | null>('plugin:updater|check', {});
    if (!record) {
      store.setStatus('idle');
      return { status: 'latest' };
    }
    if (!force && readLocal(SKIPPED_VERSION_KEY) === record.version) {
      store.setStatus('idle');
      return { status: 'skipped' };
    }
    store.setUpdateHandle(record);
    store.setUpdateInfo({ version: record.version, notes: record.body || NO_NOTES_TEXT, currentVersion: record.currentVersion });
    store.setStatus('available');
    store.setShowUpdateModal(true);
    trackEvent(AnalyticsEvents.UPDATE_AVAILABLE, { version: record.version });
    return { status: 'available', version: record.version };
  } catch (error) {
    const message = failureReason(error);
    console.error('[VersionCheck] 检查更新失败:', error);
    store.setStatus('idle');
    return { status: 'error', message };
  }
}

export async function startDownloadAndInstall(): Promise<void> {
  const store = useUpdateStore.getState();
  const handle = store.updateHandle;
  if (!handle) {
    console.warn('[VersionCheck] 没有可用的更新');
    return;
  }
  store.setStatus('downloading');
  store.setProgress({ downloaded: 0, total: null, percent: 0 });
  let total: number | null = null;
  let downloaded = 0;
  const channel = new Channel<DownloadEvent>((message) => {
    switch (message.event) {
      case 'Started':
        total = message.data?.contentLength ?? null;
        console.info('[VersionCheck] 开始下载, 总大小:', total);
        break;
      case 'Progress': {
        downloaded += message.data.chunkLength;
        const percent = total ? Math.round((downloaded / total) * 100) : 0;
        useUpdateStore.getState().setProgress({ downloaded, total, percent });
        break;
      }
      case 'Finished':
        console.info('[VersionCheck] 下载完成，开始安装');
        useUpdateStore.getState().setStatus('installing');
        trackEvent(AnalyticsEvents.UPDATE_DOWNLOADED);
        break;
    }
  });
  try {
    await channel.open();
    await invoke('plugin:updater|download_and_install', { onEvent: channel, rid: handle.rid });
    console.info('[VersionCheck] 安装完成，准备重启');
    trackEvent(AnalyticsEvents.UPDATE_INSTALLED);
    await restartApp();
  } catch (error) {
    console.error('[VersionCheck] 下载安装失败:', error);
    useUpdateStore.getState().setStatus('error');
    useUpdateStore.getState().setErrorMessage(errorMessage(error, UNKNOWN_ERROR_TEXT));
  } finally {
    channel.close();
  }
}

export function skipVersion(): void {
  const store = useUpdateStore.getState();
  if (store.updateInfo) writeLocal(SKIPPED_VERSION_KEY, store.updateInfo.version);
  store.setShowUpdateModal(false);
  store.setStatus('idle');
}

export function remindLater(): void {
  const store = useUpdateStore.getState();
  store.setShowUpdateModal(false);
  store.setStatus('idle');
}

export function closeModal(): void {
  const { status } = useUpdateStore.getState();
  if (status === 'downloading' || status === 'installing') return;
  remindLater();
}

export async function retry(): Promise<CheckResult> {
  const store = useUpdateStore.getState();
  store.setErrorMessage(null);
  store.setStatus('idle');
  return checkForUpdate(true);
}

export function useUpdater() {
  const updateInfo = useUpdateStore((s) => s.updateInfo);
  const showUpdateModal = useUpdateStore((s) => s.showUpdateModal);
  const status = useUpdateStore((s) => s.status);
  const progress = useUpdateStore((s) => s.progress);
  const errorMessageText = useUpdateStore((s) => s.errorMessage);
  const reset = useUpdateStore((s) => s.reset);
  const check = useCallback((force?: boolean) => checkForUpdate(force ?? false), []);
  return {
    updateInfo,
    showUpdateModal,
    status,
    progress,
    errorMessage: errorMessageText,
    checkForUpdate: check,
    startDownloadAndInstall,
    skipVersion,
    remindLater,
    closeModal,
    retry,
    reset,
  };
}

let startupCheckDone = false;

// The shell's automatic check, once per page, 2 s after it first mounts.
export function useStartupUpdateCheck() {
  const updater = useUpdater();
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (startupCheckDone) return;
    timer.current = setTimeout(() => {
      startupCheckDone = true;
      void checkForUpdate(false);
    }, STARTUP_CHECK_DELAY_MS);
    return () => {
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);
  return updater;
}

export function resetStartupCheckForTests(): void {
  startupCheckDone = false;
}
