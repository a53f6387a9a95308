import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { appAndBrowser, open, screenshot } from './support/pages.mjs';

let app, browser;
appAndBrowser((a, b) => {
  app = a;
  browser = b;
});

test('empty folders are found and deleted, but not one that received a bookmark after the scan', async () => {
  const space = await api(app, 'POST', '/spaces', { name: 'Tidy', icon: '', color: null });
  const folder = (title, parentId) => api(app, 'POST', '/bookmarks', { title, isFolder: true, parentId, spaceId: space.id });
  const work = await folder('Work');
  const projects = await folder('Projects', work.id);
  const late = await folder('Late');
  const full = await folder('Full');
  await api(app, 'POST', '/bookmarks', { title: 'kept', url: 'https://a.test', isFolder: false, parentId: full.id, spaceId: space.id });

  const { page, context } = await open(browser, app, '/ai/cleanup', { language: 'en', spaceId: space.id });
  await page.getByText('Found 2 empty folders').waitFor();
  await page.getByText('Location: Work').waitFor();
  await page.getByText('Location: Root').waitFor();
  await screenshot(page, 'ai-cleanup-light-en');

  // Something lands in "Late" after the scan.
  await api(app, 'POST', '/bookmarks', { title: 'arrived', url: 'https://b.test', isFolder: false, parentId: late.id, spaceId: space.id });
  await page.getByRole('button', { name: 'Delete Selected (2)' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Confirm Delete' }).click();
  await page.getByText('Successfully deleted 1 empty folder').waitFor();
  // Work is empty now and is found by the new scan.
  await page.getByText('Found 1 empty folder').waitFor();
  const left = await api(app, 'GET', `/bookmarks?space_id=${space.id}&include_folders=true`);
  const titles = left.map((b) => b.title).sort();
  assert.deepEqual(titles, ['Full', 'Late', 'Work', 'arrived', 'kept']);
  assert.ok(!left.some((b) => b.id === projects.id));
  await context.close();
});
