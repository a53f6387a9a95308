// Faults a daily user meets on the browse, edit and settings screens, against the
// real headless app: opening, keyboard use of the palette and the list, the
// detail table at ordinary widths, refused links, the keyless local AI preset,
// and screenshots of the screens at 900 and 1280 px.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { recordWindowOpens } from './support/browser.mjs';
import { startFakeChat } from './support/fakeChat.mjs';
import { appAndBrowser, forwardTo, open, screenshot } from './support/pages.mjs';

let app, browser, chat, space;
appAndBrowser(async (a, b) => {
  app = a;
  browser = b;
  space = await api(app, 'POST', '/spaces', { name: 'Daily', icon: '', color: null });
});
before(async () => {
  chat = await startFakeChat(() => '["local", "llm"]');
});
after(async () => {
  await chat?.close();
});

const add = (body) => api(app, 'POST', '/bookmarks', { isFolder: false, tags: [], spaceId: space.id, ...body });
const items = (page) => page.getByTestId('bookmark-item');
const openBrowse = (options) => open(browser, app, '/', { spaceId: space.id, ...options });

async function seed() {
  const projects = await add({ title: 'Projects', isFolder: true });
  await add({ title: 'Quarterly planning documents and meeting notes', isFolder: true, parentId: projects.id });
  for (let i = 0; i < 24; i++) {
    await add({
      title: `Reading list item ${i} with a fairly long title that may need cutting`,
      url: `https://www.site${i}.example.org/articles/${i}`,
      description: i % 2 ? 'A short description of the page' : null,
      tags: ['engineering', 'typescript', 'architecture', 'web'].slice(0, i % 5),
    });
  }
}

test('seed the space', async () => {
  await seed();
});

test('a double-click opens a bookmark once; a javascript: link says why it stays closed', async () => {
  const { page, context } = await openBrowse({ language: 'en' });
  const opened = await recordWindowOpens(page);
  const popup = context.waitForEvent('page');
  await items(page).filter({ hasText: 'Reading list item 3 ' }).dblclick();
  await popup;
  assert.deepEqual(await opened(), ['https://www.site3.example.org/articles/3'], 'one window for one double-click');

  const links = await add({ title: 'Links', isFolder: true });
  await add({ title: 'Script link', url: 'javascript:alert(1)', parentId: links.id });
  await page.reload();
  await page.getByTestId('sidebar-folder').filter({ hasText: 'Links' }).click();
  await items(page).filter({ hasText: 'Script link' }).click();
  await page.getByText('This link was not opened: "javascript:" links').waitFor();
  await context.close();
});

test('the palette keeps the highlighted row in view and names it as the active option', async () => {
  const { page, context } = await openBrowse({ language: 'en' });
  await items(page).first().waitFor();
  await page.keyboard.press('Control+k');
  const box = page.getByRole('combobox');
  await box.pressSequentially('reading list');
  await page.getByTestId('search-result').nth(19).waitFor();
  for (let i = 0; i < 15; i++) await box.press('ArrowDown');
  const activeId = await box.getAttribute('aria-activedescendant');
  const option = page.locator(`[id="${activeId}"]`);
  assert.equal(await option.getAttribute('aria-selected'), 'true');
  const list = await page.getByRole('listbox', { name: 'Search bookmarks...' }).boundingBox();
  const row = await option.boundingBox();
  assert.ok(row.y >= list.y - 1 && row.y + row.height <= list.y + list.height + 1, `row ${JSON.stringify(row)} inside ${JSON.stringify(list)}`);
  await screenshot(page, 'daily-palette-15-down-en');
  await box.press('Escape');
  await context.close();
});

test('the list works from the keyboard', async () => {
  const { page, context } = await openBrowse({ language: 'en' });
  await items(page).first().waitFor();
  const list = page.getByRole('listbox').first();
  await list.focus();
  for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowDown');
  const active = page.locator('[data-testid="bookmark-item"][data-active]');
  assert.match(await active.innerText(), /Reading list item/);
  const box = await list.boundingBox();
  const row = await active.boundingBox();
  assert.ok(row.y + row.height <= box.y + box.height + 1, 'the active row is in view');
  await screenshot(page, 'daily-list-keyboard-en');
  await page.keyboard.press('Home');
  await page.keyboard.press('Enter');
  await page.getByRole('navigation', { name: 'breadcrumb' }).getByText('Projects').waitFor();
  await context.close();
});

test('the detail table keeps titles readable down to the smallest window', async () => {
  for (const width of [800, 900, 1280]) {
    const { page, context } = await openBrowse({ language: 'en' });
    await page.setViewportSize({ width, height: 800 });
    await items(page).first().waitFor();
    await page.getByRole('button', { name: '详细视图' }).click();
    const title = page.locator('thead th', { hasText: 'Title' });
    await title.waitFor();
    const w = (await title.boundingBox()).width;
    assert.ok(w >= 200, `title column ${w} px at ${width}`);
    // Chips end inside their cell, shortened with an ellipsis rather than cut.
    const cut = await page.evaluate(() =>
      [...document.querySelectorAll('tbody td')].some((td) =>
        [...td.querySelectorAll('span[title]')].some((chip) => chip.getBoundingClientRect().right > td.getBoundingClientRect().right + 0.5),
      ),
    );
    assert.equal(cut, false, `no chip runs past its cell at ${width}`);
    await context.close();
  }
});

test('screenshots of the fixed screens at 900 and 1280 px', async () => {
  for (const language of ['en', 'zh']) {
    for (const theme of ['light', 'dark']) {
      for (const width of [900, 1280]) {
        const { page, context } = await openBrowse({ language, theme });
        await page.setViewportSize({ width, height: 800 });
        await items(page).first().waitFor();
        const tag = `${language}-${theme}-${width}`;
        await page.getByRole('button', { name: '详细视图' }).click();
        await page.waitForTimeout(150);
        await screenshot(page, `daily-detail-${tag}`);
        await page.getByRole('button', { name: '网格视图' }).click();
        await page.waitForTimeout(150);
        await screenshot(page, `daily-grid-${tag}`);
        await page.getByRole('button', { name: '列表视图' }).click();
        await page.getByTestId('sidebar-folder').filter({ hasText: 'Projects' }).click();
        await items(page).first().dblclick();
        await page.getByRole('navigation', { name: 'breadcrumb' }).getByText('Quarterly').waitFor();
        await screenshot(page, `daily-breadcrumb-${tag}`);
        await page
          .getByRole('button', { name: language === 'en' ? 'Favorites' : '收藏' })
          .first()
          .click();
        await page.waitForTimeout(300);
        await screenshot(page, `daily-favorites-empty-${tag}`);
        await context.close();
      }
    }
  }
});

test('the keyless local preset works end to end: test, tag suggestion and the AI page', async () => {
  await api(app, 'POST', '/ai/config', { apiUrl: '', apiKey: '', modelName: '' });
  const ai = await open(browser, app, '/ai', { language: 'en' });
  await ai.page.getByText('AI API not configured').waitFor();
  await ai.page.getByRole('link', { name: 'Go to Settings' }).click();
  await ai.page.waitForURL(/\/settings\/ai$/);
  await ai.context.close();

  const { page, context } = await open(browser, app, '/settings/ai', { desktop: forwardTo(app), language: 'en' });
  await page.getByRole('button', { name: /Ollama/ }).click();
  assert.equal(await page.locator('#ai-key').count(), 0, 'no key to type for the local service');
  // The local service of this test listens on another port.
  await page.getByRole('button', { name: 'Advanced Settings' }).click();
  await page.locator('#ai-url').fill(chat.url);
  await page.getByRole('button', { name: 'Test Connection' }).click();
  await page.getByText('Model: fake-model-1').waitFor();
  assert.equal(chat.requests.at(-1).headers.authorization, 'Bearer ollama');
  assert.deepEqual(await api(app, 'GET', '/ai/config'), { apiUrl: chat.url, apiKey: 'ollama', modelName: 'llama3.2' });
  await screenshot(page, 'daily-ai-local-en');
  await context.close();

  const browse = await openBrowse({ language: 'en' });
  await browse.page.getByRole('button', { name: 'Add', exact: true }).click();
  await browse.page.getByRole('menuitem', { name: 'Add Bookmark' }).click();
  const dialog = browse.page.getByRole('dialog');
  await dialog.locator('#bookmark-title').fill('Local model notes');
  await dialog.locator('#bookmark-url').fill('https://example.com/notes');
  await dialog.getByRole('button', { name: 'AI Suggest Tags' }).click();
  await dialog.getByText('llm').waitFor();
  await browse.context.close();

  const again = await open(browser, app, '/ai', { language: 'en' });
  await again.page.getByRole('heading', { name: 'AI Assistant' }).waitFor();
  await again.page.waitForTimeout(300);
  assert.equal(await again.page.getByText('AI API not configured').count(), 0);
  await again.context.close();
});

test("without AI settings the dialog's AI buttons are off and say where to set it up", async () => {
  await api(app, 'POST', '/ai/config', { apiUrl: '', apiKey: '', modelName: '' });
  const { page, context } = await openBrowse({ language: 'zh' });
  await page.getByRole('button', { name: '添加', exact: true }).click();
  await page.getByRole('menuitem', { name: '添加书签' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.locator('#bookmark-title').fill('x');
  await dialog.locator('#bookmark-url').fill('https://example.com');
  const hint = dialog.getByRole('button', { name: /尚未配置 AI/ });
  await hint.first().waitFor();
  assert.equal(await hint.count(), 2);
  for (const b of await hint.all()) assert.equal(await b.isDisabled(), true);
  assert.match(await hint.first().getAttribute('aria-label'), /设置 → AI 配置/);
  await screenshot(page, 'daily-dialog-no-ai-zh');
  await context.close();
});
