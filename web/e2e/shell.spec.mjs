// The shell against the real headless app: token, onboarding, routes,
// theme, language, sidebar, and the desktop-only paths through a mocked
// bridge (update dialog, native-host events, usage events).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, waitFor } from './support/app.mjs';
import { desktopBridge, launchBrowser, openPage } from './support/browser.mjs';
import { distGzipBytes } from './support/figures.mjs';
import { screenshot } from './support/pages.mjs';

let app;
let browser;

before(async () => {
  app = await startApp();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await app?.stop();
});

const header = (page) => page.locator('header');

// The time to first paint is bench/web/first_paint.mjs's.
test('the built scripts and styles stay within 400 KB gzipped', () => {
  const bytes = distGzipBytes();
  assert.ok(bytes <= 400 * 1024, `web dist: ${(bytes / 1024).toFixed(1)} KB gzip`);
});

describe('browser tab', () => {
  test('the page carries the token and its API calls are accepted', async () => {
    const { page, context } = await openPage(browser, app);
    await header(page).getByText('Tessaravine').waitFor();
    const status = await page.evaluate(async () => {
      const reply = await fetch('/api/spaces', { headers: { 'X-API-Token': window.__TESSARAVINE_API_TOKEN__ } });
      return reply.status;
    });
    assert.equal(status, 200);
    await context.close();
  });

  test('a stale token gets 401 from the server', async () => {
    const { page, context } = await openPage(browser, app);
    const status = await page.evaluate(async () => (await fetch('/api/spaces', { headers: { 'X-API-Token': 'stale' } })).status);
    assert.equal(status, 401);
    await context.close();
  });

  test('onboarding gates the first visit, whatever the address', async () => {
    const { page, context } = await openPage(browser, app, { path: '/settings/backup', onboarded: false });
    await page
      .getByRole('button', { name: 'Start' })
      .or(page.getByRole('button', { name: /开始|Get Started|Start/ }))
      .first()
      .click();
    await header(page).waitFor();
    assert.equal(new URL(page.url()).pathname, '/');
    await page.reload();
    await header(page).waitFor();
    await context.close();
  });

  test('the settings address shows its browser page without a new history entry', async () => {
    const { page, context } = await openPage(browser, app, { path: '/ai' });
    await header(page).waitFor();
    await page.evaluate(() => {
      history.pushState({}, '', '/settings');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await waitFor(() => new URL(page.url()).pathname === '/settings/browser', 'the redirect');
    await page.goBack();
    await waitFor(() => new URL(page.url()).pathname === '/ai', 'the previous entry');
    await context.close();
  });

  test('navigation entries highlight by address', async () => {
    const { page, context } = await openPage(browser, app, { path: '/ai/organize' });
    await header(page).waitFor();
    assert.equal(await page.locator('nav a[aria-current="page"]').count(), 0);
    await page.goto(`${app.baseUrl}/settings/about`);
    await header(page).waitFor();
    // The sidebar comes first; the settings page's own navigation marks its entry too.
    assert.equal(await page.locator('nav a[aria-current="page"]').first().textContent(), 'Settings');
    await context.close();
  });

  test('the theme choice applies at once and survives a reload', async () => {
    const { page, context } = await openPage(browser, app);
    await page.getByRole('button', { name: 'Switch Theme' }).click();
    await page.getByRole('menuitemradio', { name: 'Dark' }).click();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    await page.reload();
    await header(page).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('tessaravine-settings')));
    assert.equal(stored.state.theme, 'dark');
    assert.equal(stored.version, 0);
    await context.close();
  });

  test("the theme 'system' follows the OS preference without a reload", async () => {
    const { page, context } = await openPage(browser, app, { colorScheme: 'light' });
    await header(page).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
    await page.emulateMedia({ colorScheme: 'dark' });
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), 'the dark class');
    await context.close();
  });

  test("language: the browser's language under 'system', a stored choice after a reload", async () => {
    const zh = await openPage(browser, app, { locale: 'zh-CN' });
    await zh.page.getByRole('link', { name: '书签' }).waitFor();
    await zh.context.close();

    const en = await openPage(browser, app, { locale: 'fr-FR' });
    await en.page.getByRole('link', { name: 'Bookmarks' }).waitFor();
    await en.page.evaluate(() => {
      const record = JSON.parse(localStorage.getItem('tessaravine-settings'));
      record.state.language = 'zh';
      localStorage.setItem('tessaravine-settings', JSON.stringify(record));
    });
    await en.page.reload();
    await en.page.getByRole('link', { name: '书签' }).waitFor();
    assert.equal(await en.page.evaluate(() => localStorage.getItem('tessaravine-language')), 'zh');
    await en.context.close();
  });

  test('collapsing the sidebar hides the product name and survives a reload', async () => {
    const { page, context } = await openPage(browser, app);
    await page.getByRole('button', { name: 'Collapse' }).click();
    assert.equal(await header(page).getByText('Tessaravine').count(), 0);
    await page.reload();
    await page.getByRole('button', { name: 'Expand' }).waitFor();
    await page.getByRole('link', { name: 'Bookmarks' }).waitFor();
    await context.close();
  });

  test("the browser's own context menu is suppressed", async () => {
    const { page, context } = await openPage(browser, app);
    await header(page).waitFor();
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector('main').dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
    await context.close();
  });

  test('no update check and no usage events outside the desktop', async () => {
    const { page, context, consoleLines } = await openPage(browser, app);
    await header(page).waitFor();
    await page.waitForTimeout(2300);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.ok(!consoleLines.some((l) => l.includes('Tracking event')));
    await context.close();
  });
});

describe('desktop window (mocked bridge)', () => {
  test('an offered update downloads with progress, installs and restarts', async () => {
    let finish;
    const installed = new Promise((resolve) => (finish = resolve));
    const bridge = desktopBridge(app, async (cmd, args, emit) => {
      if (cmd === 'plugin:updater|check') return { rid: 7, currentVersion: '1.9.4', version: '2.0.0', date: null, body: 'Faster <b>search</b>' };
      if (cmd === 'plugin:updater|download_and_install') {
        assert.equal(args.rid, 7);
        await emit(args.onEvent, { event: 'Started', data: { contentLength: 2048 } });
        await emit(args.onEvent, { event: 'Progress', data: { chunkLength: 1024 } });
        await installed;
        await emit(args.onEvent, { event: 'Finished' });
        return null;
      }
      return null;
    });
    const { page, context, calls } = await openPage(browser, app, { bridge });
    const dialog = page.getByRole('dialog');
    await dialog.getByText('New Version Available').waitFor();
    await dialog.getByText('Faster <b>search</b>').waitFor();
    await dialog.getByRole('button', { name: 'Update Now' }).click();
    await dialog.getByText('50%').waitFor();
    await dialog.getByText('1 KB / 2 KB').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Close' }).count(), 0);
    await page.keyboard.press('Escape');
    await dialog.getByText('Downloading').waitFor();
    finish();
    await waitFor(() => calls.some((c) => c.cmd === 'plugin:process|restart'), 'the restart command');
    const tracked = calls.filter((c) => c.cmd === 'plugin:analytics|track_event').map((c) => c.args.name);
    assert.deepEqual(
      tracked.filter((n) => n.startsWith('update_')),
      ['update_available', 'update_downloaded', 'update_installed'],
    );
    assert.equal(tracked.filter((n) => n === 'app_launched').length, 1);
    await context.close();
  });

  test("a failed download shows the error view: 未知错误 for plain text, else the command's message", async () => {
    const failures = ['signature mismatch', { code: 'UPDATE_FAILED', message: 'The program folder is not writable' }];
    const bridge = desktopBridge(app, async (cmd) => {
      if (cmd === 'plugin:updater|check') return { rid: 1, currentVersion: '1.9.4', version: '2.0.1' };
      if (cmd === 'plugin:updater|download_and_install') throw { rejectWith: failures.shift() };
      return null;
    });
    const { page, context } = await openPage(browser, app, { bridge });
    const dialog = page.getByRole('dialog');
    await dialog.getByText('暂无更新说明').waitFor();
    await dialog.getByRole('button', { name: 'Update Now' }).click();
    await dialog.getByText('Update Failed').waitFor();
    await dialog.getByText('未知错误').waitFor();
    await dialog.getByRole('button', { name: 'Retry' }).click();
    await dialog.getByRole('button', { name: 'Update Now' }).click();
    await dialog.getByText('The program folder is not writable').waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();
    await waitFor(async () => (await page.getByRole('dialog').count()) === 0, 'the dialog to close');
    await context.close();
  });

  test('a skipped version is not offered again at the next start', async () => {
    const bridge = desktopBridge(app, async (cmd) =>
      cmd === 'plugin:updater|check' ? { rid: 2, currentVersion: '1.9.4', version: '2.1.0', body: 'notes' } : null,
    );
    const { page, context } = await openPage(browser, app, { bridge });
    await page.getByRole('dialog').getByRole('button', { name: 'Skip This Version' }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem('tessaravine_version_skipped')), '2.1.0');
    await page.reload();
    await header(page).waitFor();
    await page.waitForTimeout(2500);
    assert.equal(await page.getByRole('dialog').count(), 0);
    await context.close();
  });

  test('a native-host event reaches the shell through the bridge', async () => {
    const bridge = desktopBridge(app);
    const { page, context, consoleLines } = await openPage(browser, app, { bridge });
    await header(page).waitFor();
    await waitFor(() => page.evaluate(() => typeof window.__tvMockEmit === 'function'), 'the mock');
    await page.evaluate(() => window.__tvMockEmit('native-host-event', { type: 'bookmark_added', id: 'x' }));
    await waitFor(() => consoleLines.some((l) => l.startsWith('Native Host event:')), 'the log line');
    await context.close();
  });
});

describe('what happens outside the page', () => {
  test("a restore's outcome is told once on the first screen, with a way to the Backup page", async () => {
    const outcomes = [
      [
        { state: 'restored', backupPath: '/b/tessaravine_backup_1.db', requestedAt: '2026-01-02T03:04:05Z', message: null },
        'The database was restored from tessaravine_backup_1.db.',
      ],
      [
        { state: 'failed', backupPath: '/b/x.db', requestedAt: '2026-01-03T03:04:05Z', message: 'disk full' },
        'The restore from x.db failed and your previous data was kept: disk full',
      ],
      // An outcome this page has no words of its own for shows the app's message.
      [
        { state: 'dropped_file_changed', backupPath: '/b/y.db', requestedAt: '2026-01-04T03:04:05Z', message: 'the backup file changed' },
        'the backup file changed',
      ],
    ];
    for (const [status, said] of outcomes) {
      const bridge = desktopBridge(app, async (cmd) => (cmd === 'get_restore_status' ? status : null));
      const { page, context } = await openPage(browser, app, { bridge });
      const notice = page.locator('[data-sonner-toast]').filter({ hasText: said });
      await notice.waitFor();
      if (status.state === 'restored') {
        await screenshot(page, 'restore-notice-light-en');
        await notice.getByRole('button', { name: 'Open Backup' }).click();
        await page.waitForURL((url) => url.pathname === '/settings/backup');
        await page.goto(`${app.baseUrl}/`);
        await header(page).waitFor();
        await page.waitForTimeout(1500);
        assert.equal(await page.locator('[data-sonner-toast]').filter({ hasText: said }).count(), 0, 'told only once');
      }
      await context.close();
    }
  });

  test('a browser tab shows what was saved elsewhere when the user comes back to it', async () => {
    const headers = { 'Content-Type': 'application/json', 'X-API-Token': app.token };
    const spaces = await (await fetch(`${app.baseUrl}/api/spaces`, { headers })).json();
    const spaceId = (spaces.find((s) => s.isDefault) ?? spaces[0]).id;
    const save = (title) =>
      fetch(`${app.baseUrl}/api/bookmarks`, {
        method: 'POST',
        headers,
        body: JSON.stringify({ title, url: `https://${title.length}.test/`, isFolder: false, spaceId }),
      });
    await save('Already there');
    const { page, context } = await openPage(browser, app);
    const item = (title) => page.getByTestId('bookmark-item').filter({ hasText: title });
    await item('Already there').waitFor();
    await save('Saved by the extension');
    await page.waitForTimeout(500);
    assert.equal(await item('Saved by the extension').count(), 0, 'nothing told the tab yet');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await item('Saved by the extension').waitFor({ timeout: 10000 });
    await context.close();
  });

  test('the search box shows the shortcut of this platform, and it works', async () => {
    const { page, context } = await openPage(browser, app);
    await header(page).waitFor();
    assert.equal(await header(page).locator('kbd').innerText(), 'Ctrl+K');
    await page.keyboard.press('Control+k');
    await page.waitForFunction(() => document.activeElement?.tagName === 'INPUT');
    await context.close();
  });
});
