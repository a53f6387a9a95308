import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackupConfig } from '@/api/backup';

// A stand-in for the desktop app: it answers each call after a delay and, like
// the app, never takes lastBackupAt from a saved record.
function fakeApp(initial: BackupConfig) {
  const held = { ...initial };
  const saves: BackupConfig[] = [];
  const later = <T>(value: T, ms: number) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));
  let delay = 20;
  const invoke = vi.fn(async (cmd: string, args?: { config?: BackupConfig }) => {
    if (cmd === 'get_backup_config') return later({ ...held }, 1);
    if (cmd === 'set_backup_config' && args?.config) {
      const config = args.config;
      delay = Math.max(1, delay - 10); // a later call may answer first
      return later(null, delay).then(() => {
        saves.push(config);
        Object.assign(held, { ...config, lastBackupAt: held.lastBackupAt });
        return null;
      });
    }
    throw new Error(`unexpected ${cmd}`);
  });
  window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
  return { held, saves };
}

async function freshStore() {
  vi.resetModules();
  return (await import('./useBackupStore')).useBackupStore;
}

const base: BackupConfig = { enabled: false, backupDir: '/b', intervalHours: 24, maxBackups: 7, lastBackupAt: null };

describe('backup store', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });

  it('keeps both of two choices made in the same instant', async () => {
    const app = fakeApp(base);
    const store = await freshStore();
    await store.getState().loadConfig();
    await Promise.all([store.getState().updateConfig({ intervalHours: 6 }), store.getState().updateConfig({ maxBackups: 30 })]);
    expect(store.getState().config).toMatchObject({ intervalHours: 6, maxBackups: 30 });
    expect(app.held).toMatchObject({ intervalHours: 6, maxBackups: 30 });
    expect(app.saves.at(-1)).toMatchObject({ intervalHours: 6, maxBackups: 30 });
  });

  it('shows the stamp of a backup made while the page was open, and a later change keeps it', async () => {
    const app = fakeApp(base);
    const store = await freshStore();
    await store.getState().loadConfig();
    expect(store.getState().config?.lastBackupAt).toBeNull();
    app.held.lastBackupAt = '2026-01-02T03:04:05+00:00'; // a scheduled backup
    await store.getState().refreshLastBackup();
    expect(store.getState().config?.lastBackupAt).toBe('2026-01-02T03:04:05+00:00');
    await store.getState().updateConfig({ enabled: true });
    expect(store.getState().config).toMatchObject({ enabled: true, lastBackupAt: '2026-01-02T03:04:05+00:00' });
    expect(app.held.lastBackupAt).toBe('2026-01-02T03:04:05+00:00');
  });

  it('a refused save is passed on and the next one still runs', async () => {
    const app = fakeApp(base);
    const store = await freshStore();
    await store.getState().loadConfig();
    const { invoke } = window.__TESSARAVINE__!;
    vi.mocked(invoke).mockRejectedValueOnce({ code: 'VALIDATION_ERROR', message: 'Failed to write config: x' });
    await expect(store.getState().updateConfig({ maxBackups: 3 })).rejects.toMatchObject({ code: 'VALIDATION_ERROR' });
    await store.getState().updateConfig({ intervalHours: 12 });
    expect(store.getState().config).toMatchObject({ maxBackups: 7, intervalHours: 12 });
    expect(app.held.intervalHours).toBe(12);
  });
});
