import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from './support/app.mjs';
import { appAndBrowser, forwardTo, open, screenshot, rejectWith } from './support/pages.mjs';

let app, browser;
appAndBrowser((a, b) => {
  app = a;
  browser = b;
});

/** The backup commands over an in-memory list of files. */
function backupDesk(forward) {
  const state = {
    config: { enabled: false, backupDir: '/home/me/Backups', intervalHours: 24, maxBackups: 7, lastBackupAt: null },
    backups: [],
    restored: null,
    restarted: false,
  };
  let n = 0;
  const handler = async (cmd, args, emit) => {
    state.emit = emit;
    switch (cmd) {
      case 'get_backup_config':
        return state.config;
      case 'set_backup_config':
        if (args.config.backupDir === '/readonly') throw rejectWith('Backup directory is not writable: /readonly');
        state.config = args.config;
        return null;
      case 'list_all_backups':
        return state.backups;
      case 'detect_cloud_dirs':
        return [{ name: 'OneDrive', path: '/home/me/OneDrive', provider: 'onedrive' }];
      case 'select_backup_directory':
        return '/readonly';
      case 'create_backup_now': {
        n++;
        const path = `${state.config.backupDir}/tessaravine_backup_2026121${n}_100000.db`;
        state.backups.unshift({
          filename: path.split('/').pop(),
          path,
          size: 1536 * n,
          createdAt: `2026-12-1${n}T10:00:00Z`,
          bookmarkCount: 10 * n,
          isValid: true,
        });
        return { success: true, message: `Backup created: ${path.split('/').pop()}`, backupPath: path, durationMs: 250 };
      }
      case 'restore_from_backup':
        state.restored = args.backupPath;
        return { success: true, message: 'Restore scheduled', restoredCount: 10 };
      case 'delete_backup':
        state.backups = state.backups.filter((b) => b.path !== args.backupPath);
        return null;
      case 'plugin:process|restart':
        state.restarted = true;
        return null;
      default:
        return forward(cmd, args);
    }
  };
  return { state, handler };
}

test('creating, listing, restoring with a restart, and deleting backups', async () => {
  const desk = backupDesk(forwardTo(app));
  const { page, context } = await open(browser, app, '/settings/backup', { desktop: desk.handler, language: 'en' });
  await page.getByText('No backups').waitFor();
  await page.getByRole('button', { name: 'Backup Now' }).click();
  await page.getByText(/Backup created: .* \(0\.25s\)/).waitFor();
  await page.getByRole('button', { name: 'Backup Now' }).click();
  await page.getByText('20 bookmarks').waitFor();
  assert.equal(await page.getByRole('listitem').count(), 2);
  await page.getByText('3.0 KB').waitFor();
  await screenshot(page, 'settings-backup-light-en');

  page.once('dialog', (d) => d.accept());
  await page.getByRole('button', { name: 'Restore' }).first().click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Confirm Restore' }).click();
  await waitFor(() => desk.state.restarted, 'the restart request');
  assert.equal(desk.state.restored, desk.state.backups[0].path);
  assert.equal(desk.state.restarted, true, 'the restart was requested');

  await page.getByRole('button', { name: 'Delete' }).first().click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await page.waitForFunction(() => document.querySelectorAll('li').length === 1);
  await page.getByRole('button', { name: 'Delete' }).first().click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await page.getByText('No backups').waitFor();
  await context.close();
});

test('a folder that is not writable shows the error and the settings stay', async () => {
  const desk = backupDesk(forwardTo(app));
  const { page, context } = await open(browser, app, '/settings/backup', { desktop: desk.handler, language: 'zh', theme: 'dark' });
  await page.getByRole('button', { name: '选择' }).click();
  await page.getByRole('alert').getByText('Backup directory is not writable: /readonly').waitFor();
  assert.equal(await page.getByRole('textbox', { name: '备份目录' }).inputValue(), '/home/me/Backups');
  assert.equal(desk.state.config.backupDir, '/home/me/Backups');
  await page.getByRole('button', { name: 'OneDrive' }).click();
  await page.waitForFunction(() => document.querySelector('input[readonly]')?.value === '/home/me/OneDrive/Tessaravine Backups');
  await screenshot(page, 'settings-backup-dark-zh');
  await context.close();
});

test('a scheduled backup event refreshes the shown result', async () => {
  const desk = backupDesk(forwardTo(app));
  const { page, context } = await open(browser, app, '/settings/backup', { desktop: desk.handler, language: 'en' });
  await page.getByText('No backups').waitFor();
  await desk.state.emit('backup-failed', { error: 'Disk full' });
  await page.getByText('Disk full').waitFor();
  await context.close();
});

test('a restore put off, dropped or failed at start is shown, and a waiting one can be cancelled', async () => {
  const status = (state, message = null) => ({
    state,
    backupPath: '/home/me/Backups/tessaravine_backup_20261216_100000.db',
    requestedAt: '2026-12-16T11:00:00+00:00',
    message,
  });
  let current = status('deferred', 'Database is busy; the restore will be tried at the next start');
  let cancelled = 0;
  const desk = backupDesk(async (cmd, args) => {
    if (cmd === 'get_restore_status') return current;
    if (cmd === 'cancel_pending_restore') {
      cancelled++;
      current = status('none');
      return { ...current, backupPath: null, requestedAt: null };
    }
    return forwardTo(app)(cmd, args);
  });
  let { page, context } = await open(browser, app, '/settings/backup', { desktop: desk.handler, language: 'en' });
  await page.getByText(/could not run at this start because another program/).waitFor();
  // The window's first screen also tells the outcome in a notice at the top,
  // over the page's buttons: closed first, as a person would.
  const notice = page.locator('[data-sonner-toast]');
  await notice.getByRole('button', { name: 'Close toast' }).click();
  await notice.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Cancel Restore' }).click();
  await page.getByText(/could not run at this start/).waitFor({ state: 'detached' });
  assert.equal(cancelled, 1);
  await context.close();

  current = status('dropped', 'The collection changed after the restore was requested, so the restore was not applied');
  ({ page, context } = await open(browser, app, '/settings/backup', { desktop: desk.handler, language: 'zh' }));
  await page
    .getByRole('alert')
    .getByText(/请求恢复后书签发生了变化/)
    .waitFor();
  assert.equal(await page.getByRole('button', { name: '取消恢复' }).count(), 0);
  await screenshot(page, 'settings-backup-restore-dropped-zh');
  // A status sent by the app while the page is open replaces the shown one.
  await desk.state.emit('restore-status', status('failed', 'Backup cannot be restored: it lacks bookmarks.title'));
  await page
    .getByRole('alert')
    .getByText(/恢复失败，原有数据已保留：Backup cannot be restored: it lacks bookmarks.title/)
    .waitFor();
  await context.close();
});
