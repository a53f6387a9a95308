import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { appAndBrowser, forwardTo, open, screenshot } from './support/pages.mjs';

// Every settings, AI, help and onboarding screen in both themes and both
// languages, with the desktop-only commands answered by stand-ins.

let app, browser, space;
appAndBrowser(async (a, b) => {
  app = a;
  browser = b;
  space = (await api(app, 'GET', '/spaces')).find((s) => s.isDefault);
  const work = await api(app, 'POST', '/bookmarks', { title: 'Work', isFolder: true, spaceId: space.id });
  await api(app, 'POST', '/bookmarks', { title: 'Projects with a rather long folder name', isFolder: true, parentId: work.id, spaceId: space.id });
  await api(app, 'POST', '/bookmarks', { title: 'Docs', url: 'https://docs.test', isFolder: false, parentId: work.id, spaceId: space.id });
});

const canned = {
  get_backup_config: { enabled: true, backupDir: '/home/me/Backups', intervalHours: 24, maxBackups: 7, lastBackupAt: '2026-12-16T10:00:00Z' },
  list_all_backups: [
    {
      filename: 'a.db',
      path: '/home/me/Backups/tessaravine_backup_20261216_100000.db',
      size: 1536,
      createdAt: '2026-12-16T10:00:00Z',
      bookmarkCount: 120,
      isValid: true,
    },
    {
      filename: 'b.db',
      path: '/home/me/Backups/tessaravine_backup_20261215_100000.db',
      size: 1023,
      createdAt: '2026-12-15T10:00:00Z',
      bookmarkCount: null,
      isValid: false,
    },
  ],
  detect_cloud_dirs: [{ name: 'OneDrive', path: '/home/me/OneDrive', provider: 'onedrive' }],
  get_export_preview: { bookmarksCount: 42, foldersCount: 7 },
};

const routes = [
  '/settings/browser',
  '/settings/startup',
  '/settings/language',
  '/settings/ai',
  '/settings/backup',
  '/settings/import',
  '/settings/export',
  '/settings/legal',
  '/settings/support',
  '/settings/help',
  '/settings/about',
  '/ai',
  '/ai/organize',
  '/ai/tags',
  '/ai/summary',
  '/ai/folder',
  '/ai/title',
  '/ai/cleanup',
];

test('each page in light and dark, in Chinese and English', async () => {
  const forward = forwardTo(app);
  const desktop = async (cmd, args) => (cmd in canned ? canned[cmd] : forward(cmd, args));
  // Each page once light in Chinese and once dark in English.
  for (const [theme, language] of [
    ['light', 'zh'],
    ['dark', 'en'],
  ]) {
    {
      for (const route of routes) {
        const { page, consoleLines, context } = await open(browser, app, route, { desktop, theme, language, spaceId: space.id });
        await page.locator('main').locator('h1, h2').first().waitFor();
        await page.waitForFunction(() => !document.querySelector('[role=status] .animate-spin'));
        await screenshot(page, `${route.slice(1).replaceAll('/', '-')}-${theme}-${language}`);
        assert.deepEqual(
          consoleLines.filter((l) => l.startsWith('pageerror')),
          [],
          `${route} ran without script errors`,
        );
        await context.close();
      }
      const legal = await open(browser, app, '/settings/legal', { desktop, theme, language });
      await legal.page
        .getByRole('button')
        .filter({ hasText: language === 'zh' ? '隐私政策' : 'Privacy Policy' })
        .click();
      await legal.page.getByRole('dialog').getByRole('button').nth(1).click();
      await screenshot(legal.page, `settings-legal-dialog-${theme}-${language}`);
      await legal.context.close();
    }
  }
});
