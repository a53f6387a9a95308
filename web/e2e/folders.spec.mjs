// The bookmark screen's folders against the real headless app: the folder
// list route, choosing a sub-folder in "Save to Folder" by mouse and by
// keyboard alone, a sidebar that follows changes made elsewhere, long folder
// names, and screenshots of the sidebar and the folder picker.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, api, startApp, waitFor } from './support/app.mjs';
import { desktopBridge, launchBrowser, openPage } from './support/browser.mjs';

const LONG = 'A folder whose name is far too long to fit in the sidebar column';

const settings = (language, theme = 'light') => JSON.stringify({ state: { hasCompletedOnboarding: true, language, theme }, version: 0 });

let app;
let browser;
// POST /bookmarks with the keys the route requires.
const create = (body) => api(app, 'POST', '/bookmarks', { isFolder: false, tags: [], ...body });
let space;
const ids = {};

before(async () => {
  app = await startApp();
  browser = await launchBrowser();
  mkdirSync(ARTIFACTS, { recursive: true });
  space = (await api(app, 'GET', '/spaces')).find((s) => s.isDefault).id;
  const folder = async (title, parentId = null) => (await create({ title, isFolder: true, parentId, spaceId: space })).id;
  ids.alpha = await folder('Alpha');
  ids.beta = await folder('Beta', ids.alpha);
  ids.gamma = await folder('Gamma', ids.beta);
  ids.long = await folder(LONG);
  ids.page = (await create({ title: 'In beta', url: 'https://beta.example/', parentId: ids.beta, spaceId: space })).id;
});

after(async () => {
  await browser?.close();
  await app?.stop();
});

async function open(options = {}) {
  const opened = await openPage(browser, app, { storage: { 'tessaravine-settings': settings('en') }, ...options });
  opened.page.setDefaultTimeout(10000);
  await opened.page.getByTestId('sidebar-folder').first().waitFor();
  return opened;
}

describe('the folder list', () => {
  test('GET /folders gives the folders depth first with their counts and the favourites count, no bookmarks', async () => {
    const { folders: list, favorites } = await api(app, 'GET', `/folders?space_id=${space}`);
    assert.equal(favorites, 0);
    assert.deepEqual(
      list.map((f) => [f.title, f.bookmarkCount, f.folderCount]),
      [
        ['Alpha', 0, 1],
        ['Beta', 1, 1],
        ['Gamma', 0, 0],
        [LONG, 0, 0],
      ],
    );
    assert.equal(list[1].parentId, ids.alpha);
  });
});

describe('Save to Folder reaches every folder', () => {
  test('by keyboard alone: Right opens, Left closes and goes up, Enter chooses', async () => {
    const { page, context } = await open();
    await page.getByRole('button', { name: 'Add', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('menuitem', { name: 'Add Bookmark' }).waitFor();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('textbox', { name: /^Title/ }).focus();
    await page.keyboard.type('Keyboard pick');
    await dialog.getByRole('textbox', { name: /^URL/ }).focus();
    await page.keyboard.type('https://keyboard.example/');
    await dialog.getByRole('button', { name: 'Save to Folder' }).focus();
    await page.keyboard.press('Enter');
    const menu = page.getByRole('menu');
    await menu.getByRole('menuitem', { name: 'Root' }).waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim());
    // The menu moves its focus a moment after the key.
    const focusOn = (name) => waitFor(async () => (await focused()) === name, `focus on ${name}`, 3000);
    await page.keyboard.press('ArrowDown');
    await focusOn('Alpha');
    await page.keyboard.press('ArrowRight');
    await menu.getByRole('menuitem', { name: 'Beta' }).waitFor();
    await page.keyboard.press('ArrowDown');
    await focusOn('Beta');
    await page.keyboard.press('ArrowRight');
    await menu.getByRole('menuitem', { name: 'Gamma' }).waitFor();
    await page.keyboard.press('ArrowDown');
    await focusOn('Gamma');
    // Left on a row without open sub-folders goes up to its parent; Left again closes it.
    await page.keyboard.press('ArrowLeft');
    await focusOn('Beta');
    await page.keyboard.press('ArrowLeft');
    await waitFor(async () => (await menu.getByRole('menuitem', { name: 'Gamma' }).count()) === 0, 'Gamma hidden');
    await page.keyboard.press('ArrowRight');
    await menu.getByRole('menuitem', { name: 'Gamma' }).waitFor();
    await page.keyboard.press('ArrowDown');
    await focusOn('Gamma');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await page.getByRole('menu').count()) === 0, 'the list to close');
    assert.equal((await dialog.getByRole('button', { name: 'Save to Folder' }).textContent()).trim(), 'Gamma');
    await dialog.getByRole('button', { name: 'Add', exact: true }).focus();
    await page.keyboard.press('Enter');
    await waitFor(async () => (await page.getByRole('dialog').count()) === 0, 'the dialog to close');
    const children = await api(app, 'GET', `/folders/${ids.gamma}/children?space_id=${space}`);
    assert.deepEqual(
      children.map((b) => b.title),
      ['Keyboard pick'],
    );
    await context.close();
  });

  test('by mouse: the chevron opens sub-folders without choosing, a click chooses', async () => {
    const { page, context } = await open();
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await page.getByRole('menuitem', { name: 'New Folder' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('textbox', { name: /^Title/ }).fill('Mouse pick');
    await dialog.getByRole('button', { name: 'Save to Folder' }).click();
    const menu = page.getByRole('menu');
    await menu.getByRole('menuitem', { name: 'Alpha' }).getByTestId('folder-chevron').click();
    await menu.getByRole('menuitem', { name: 'Beta' }).getByTestId('folder-chevron').click();
    assert.equal(await page.getByRole('menu').count(), 1, 'the list stays open');
    assert.equal((await dialog.getByRole('button', { name: 'Save to Folder' }).textContent()).trim(), 'Root');
    await menu.getByRole('menuitem', { name: 'Gamma' }).click();
    assert.equal((await dialog.getByRole('button', { name: 'Save to Folder' }).textContent()).trim(), 'Gamma');
    await dialog.getByRole('button', { name: 'Add', exact: true }).click();
    await waitFor(async () => (await page.getByRole('dialog').count()) === 0, 'the dialog to close');
    const children = await api(app, 'GET', `/folders/${ids.gamma}/children?space_id=${space}`);
    assert.ok(children.some((b) => b.title === 'Mouse pick' && b.isFolder));
    await context.close();
  });

  test('the sidebar opens sub-folders with Right and Left too', async () => {
    const { page, context } = await open();
    const alpha = page.locator(`[data-testid="sidebar-folder"][data-id="${ids.alpha}"]`);
    await alpha.focus();
    await page.keyboard.press('ArrowRight');
    const beta = page.locator(`[data-testid="sidebar-folder"][data-id="${ids.beta}"]`);
    await beta.waitFor();
    await beta.focus();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-id')), ids.alpha);
    await page.keyboard.press('Enter');
    await page.getByTestId('bookmark-item').filter({ hasText: 'Beta' }).waitFor();
    await context.close();
  });
});

describe('the sidebar follows changes made elsewhere', () => {
  test('a tag deleted elsewhere leaves the sidebar and its view goes back to the folders', async () => {
    await create({ title: 'Tagged', url: 'https://tagged.example/', tags: ['stale-tag'], spaceId: space });
    const { page, context } = await open();
    const tagRow = page.getByTestId('sidebar-tag').filter({ hasText: 'stale-tag' });
    await tagRow.waitFor();
    await api(app, 'POST', '/bookmarks/tags/delete', { spaceId: space, name: 'stale-tag' });
    await tagRow.click();
    await waitFor(async () => (await tagRow.count()) === 0, 'the deleted tag to leave the sidebar');
    await page.getByTestId('sidebar-all-bookmarks').and(page.locator('.bg-blue-100')).waitFor();
    assert.equal(await page.getByText('标签不存在').count(), 0);
    await context.close();
  });

  test('a folder made and one deleted elsewhere show at the next notice of a new bookmark', async () => {
    const temp = (await create({ title: 'Temporary', isFolder: true, parentId: ids.alpha, spaceId: space })).id;
    const bridge = desktopBridge(app);
    const { page, context } = await openPage(browser, app, { bridge, storage: { 'tessaravine-settings': settings('en') } });
    page.setDefaultTimeout(10000);
    await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.alpha}"]`).getByTestId('folder-chevron').click();
    await page.locator(`[data-testid="sidebar-folder"][data-id="${temp}"]`).click();
    await page.locator(`[data-testid="sidebar-folder"][data-id="${temp}"].bg-blue-100`).waitFor();
    await api(app, 'DELETE', `/bookmarks/${temp}`);
    await create({ title: 'Made elsewhere', isFolder: true, spaceId: space });
    await page.evaluate(() => window.__tvMockEmit('native-host-event', { type: 'bookmark_added', timestamp: 1 }));
    await page.getByTestId('sidebar-folder').filter({ hasText: 'Made elsewhere' }).waitFor();
    await waitFor(async () => (await page.locator(`[data-testid="sidebar-folder"][data-id="${temp}"]`).count()) === 0, 'the deleted folder to go');
    // The page went back to the deleted folder's parent.
    await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.alpha}"].bg-blue-100`).waitFor();
    await context.close();
  });

  test('a long folder name shows in full on hover', async () => {
    const { page, context } = await open();
    const row = page.locator(`[data-testid="sidebar-folder"][data-id="${ids.long}"]`);
    assert.equal(await row.getAttribute('title'), LONG);
    const cut = await row.locator('span.truncate').evaluate((el) => el.scrollWidth > el.clientWidth);
    assert.ok(cut, 'the name is cut in the row');
    await context.close();
  });
});

describe('screenshots of the sidebar and the folder picker', () => {
  for (const width of [900, 1280]) {
    for (const lang of ['en', 'zh']) {
      for (const theme of ['light', 'dark']) {
        test(`${width} px, ${lang}, ${theme}`, async () => {
          const { page, context } = await open({
            locale: lang === 'zh' ? 'zh-CN' : 'en-US',
            colorScheme: theme,
            storage: { 'tessaravine-settings': settings(lang, theme) },
          });
          await page.setViewportSize({ width, height: 720 });
          await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.alpha}"]`).getByTestId('folder-chevron').click();
          await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.beta}"]`).getByTestId('folder-chevron').click();
          await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.gamma}"]`).waitFor();
          await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.long}"]`).hover();
          await page.screenshot({ path: join(ARTIFACTS, `folders-sidebar-${width}-${lang}-${theme}.png`) });
          await page.locator(`[data-testid="sidebar-folder"][data-id="${ids.beta}"]`).click();
          await page.getByTestId('bookmark-item').filter({ hasText: 'In beta' }).click({ button: 'right' });
          await page.getByRole('menuitem', { name: lang === 'zh' ? '编辑' : 'Edit' }).click();
          const picker = page.getByRole('dialog').getByRole('button', { name: lang === 'zh' ? '保存到目录' : 'Save to Folder' });
          await picker.click();
          const menu = page.getByRole('menu');
          await menu.getByRole('menuitem', { name: 'Alpha' }).getByTestId('folder-chevron').click();
          await menu.getByRole('menuitem', { name: 'Beta' }).getByTestId('folder-chevron').click();
          await menu.getByRole('menuitem', { name: 'Gamma' }).hover();
          await page.screenshot({ path: join(ARTIFACTS, `folders-picker-${width}-${lang}-${theme}.png`) });
          await context.close();
        });
      }
    }
  }
  after(() => console.log(`screenshots in ${ARTIFACTS}`));
});
