// The backup page against the real app's backup commands and events (no
// stand-ins): the stamp after "Backup Now" and after a scheduled backup, a
// setting changed afterwards keeping that stamp, and a pending restore shown
// and cancelled.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, waitFor } from './support/app.mjs';
import { launchBrowser } from './support/browser.mjs';
import { open, screenshot } from './support/pages.mjs';

let app, browser;
before(async () => {
  app = await startApp({ commandBridge: true, env: { TESSARAVINE_TEST_BACKUP_TICK_MS: '200' } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await app?.stop();
});

const call = async (cmd, args = {}) => {
  const reply = await app.bridge.call(cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.value)}`);
  return reply.value;
};

// Every command goes to the app, and its events to the page; only the
// restart stays here.
function realDesk() {
  let pageEmit = null;
  app.bridge.onEvent((m) => pageEmit?.(m.event, m.payload).catch(() => {}));
  return async (cmd, args, emit) => {
    pageEmit = emit;
    if (cmd === 'plugin:process|restart') return null;
    const reply = await app.bridge.call(cmd, args);
    if (reply.ok) return reply.value;
    throw { rejectWith: reply.value };
  };
}

const nextSecond = () => new Promise((r) => setTimeout(r, 1100 - (Date.now() % 1000)));

test('the page shows the stamp of the last backup, on demand or scheduled, and a pending restore', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tv-e2e-backups-'));
  await call('set_backup_config', { config: { enabled: false, backupDir: dir, intervalHours: 24, maxBackups: 7, lastBackupAt: null } });
  const { page, context } = await open(browser, app, '/settings/backup', { desktop: realDesk(), language: 'en' });
  await page.getByText('Never backed up').waitFor();

  await page.getByRole('button', { name: 'Backup Now' }).click();
  await page.getByText(/Backup created: tessaravine_backup_/).waitFor();
  await page.getByText(/^Last Backup: /).waitFor();
  assert.equal(await page.getByText('Never backed up').count(), 0);
  await screenshot(page, 'settings-backup-after-backup-now');
  const afterNow = (await call('get_backup_config')).lastBackupAt;

  // A scheduled backup while the page is open (every tick), then off again.
  await nextSecond();
  await call('set_backup_config', { config: { enabled: true, backupDir: dir, intervalHours: 0, maxBackups: 7, lastBackupAt: null } });
  await page.waitForFunction(() => document.querySelectorAll('li').length >= 2, null, { timeout: 20000 });
  await call('set_backup_config', { config: { enabled: false, backupDir: dir, intervalHours: 0, maxBackups: 7, lastBackupAt: null } });
  const scheduled = (await call('get_backup_config')).lastBackupAt;
  assert.ok(scheduled > afterNow, `${scheduled} after ${afterNow}`);
  // The page's own change (it still holds the settings it read first) keeps the stamp.
  await page.getByRole('button', { name: '14 copies' }).click();
  await waitFor(async () => (await call('get_backup_config')).maxBackups === 14, 'the new number of copies stored');
  const stored = await call('get_backup_config');
  assert.equal(stored.maxBackups, 14);
  assert.equal(stored.lastBackupAt, scheduled);
  await page.getByText(/^Last Backup: /).scrollIntoViewIfNeeded();
  await screenshot(page, 'settings-backup-after-scheduled');

  // A restore asked for: shown with its cancel button until cancelled.
  page.once('dialog', (d) => d.dismiss()); // "Restart now?" - not now
  await page.getByRole('button', { name: 'Restore' }).first().click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Confirm Restore' }).click();
  await page.getByText(/is scheduled\. It runs when the app next starts/).waitFor();
  assert.equal((await call('get_restore_status')).state, 'pending');
  await page.getByText(/is scheduled\./).scrollIntoViewIfNeeded();
  await screenshot(page, 'settings-backup-pending-restore');
  await page.getByRole('button', { name: 'Cancel Restore' }).click();
  await page.getByText(/is scheduled\./).waitFor({ state: 'detached' });
  assert.equal((await call('get_restore_status')).state, 'none');
  await context.close();
});
