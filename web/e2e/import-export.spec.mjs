import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { appAndBrowser, forwardTo, open, screenshot, rejectWith } from './support/pages.mjs';

let app, browser, space;
appAndBrowser(async (a, b) => {
  app = a;
  browser = b;
  space = (await api(app, 'GET', '/spaces')).find((s) => s.isDefault);
});

test('an import shows its progress events and then the result', async () => {
  let release;
  const gate = new Promise((r) => (release = r));
  const forward = forwardTo(app);
  const { page, context } = await open(browser, app, '/settings/import', {
    language: 'en',
    spaceId: space.id,
    desktop: async (cmd, args, emit) => {
      if (cmd === 'select_import_file') return 'C:\\Users\\me\\Downloads\\bookmarks_2026.html';
      if (cmd === 'import_bookmarks_from_file') {
        assert.deepEqual(args, {
          filePath: 'C:\\Users\\me\\Downloads\\bookmarks_2026.html',
          options: { source: 'chrome', targetFolderId: null },
          spaceId: space.id,
        });
        await emit('import-progress', { stage: 'parsing', current: 0, total: 0, currentItem: null });
        await emit('import-progress', { stage: 'importing', current: 50, total: 120, currentItem: 'Example page' });
        await gate;
        return { success: true, bookmarksCount: 118, foldersCount: 9, skippedCount: 2, error: null, durationMs: 1234 };
      }
      return forward(cmd, args);
    },
  });
  await page.getByRole('button', { name: 'Choose File' }).first().click();
  await page.getByText('bookmarks_2026.html').first().waitFor();
  await page.getByRole('button', { name: 'Chrome' }).click();
  await page.getByRole('button', { name: 'Start Import' }).click();
  await page.getByText('Importing (50/120)...').waitFor();
  assert.equal(await page.getByTestId('import-progress').getByText('42%').count(), 1);
  assert.equal(await page.getByRole('button', { name: 'Chrome' }).isDisabled(), true, 'controls are locked while importing');
  await screenshot(page, 'settings-import-progress-light-en');
  release();
  await page.getByText('Import Successful!').waitFor();
  for (const line of ['Bookmarks: 118', 'Folders: 9', 'Skipped: 2', 'Time: 1.23s']) await page.getByText(line).waitFor();
  await context.close();
});

test('a failed import shows the error', async () => {
  const forward = forwardTo(app);
  const { page, context } = await open(browser, app, '/settings/import', {
    language: 'zh',
    theme: 'dark',
    spaceId: space.id,
    desktop: async (cmd, args) => {
      if (cmd === 'select_import_file') return '/tmp/broken.html';
      if (cmd === 'import_bookmarks_from_file') throw rejectWith('Failed to read file: not UTF-8');
      return forward(cmd, args);
    },
  });
  await page.getByRole('button', { name: '选择文件' }).first().click();
  await page.getByRole('button', { name: '开始导入' }).click();
  await page.getByText('导入失败').waitFor();
  await page.getByText('Failed to read file: not UTF-8').waitFor();
  await screenshot(page, 'settings-import-failed-dark-zh');
  await context.close();
});

test('the export page previews a space, exports it, and a cancelled dialog shows nothing', async () => {
  const forward = forwardTo(app);
  let cancel = false;
  const { page, calls, context } = await open(browser, app, '/settings/export', {
    language: 'en',
    spaceId: space.id,
    desktop: async (cmd, args) => {
      if (cmd === 'get_export_preview') return { bookmarksCount: 42, foldersCount: 7 };
      if (cmd === 'export_bookmarks') return cancel ? null : { success: true, filePath: '/home/me/bookmarks.html', bookmarksCount: 42, foldersCount: 7 };
      return forward(cmd, args);
    },
  });
  await page.getByText('42 bookmarks').waitFor();
  await page.getByRole('button', { name: 'Export Bookmarks' }).click();
  await page.getByText('Saved to: /home/me/bookmarks.html').waitFor();
  assert.deepEqual(calls.find((c) => c.cmd === 'export_bookmarks').args, { spaceId: space.id, spaceName: space.name });
  await screenshot(page, 'settings-export-light-en');
  cancel = true;
  await page.getByRole('button', { name: 'Export Bookmarks' }).click();
  await page.waitForFunction(() => !document.body.innerText.includes('Saved to'));
  assert.equal(await page.getByRole('alert').count(), 0);
  await context.close();
});
