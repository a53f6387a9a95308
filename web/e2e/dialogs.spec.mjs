// The bookmark screen's dialogs at their edges: a slow or empty AI answer,
// the focus they open with, and the smallest window (800x600), where every
// dialog keeps its title and buttons in view. Screenshots of each dialog in
// both themes and languages.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { askedFor, heldReplies, startFakeChat } from './support/fakeChat.mjs';
import { appAndBrowser, open, screenshot } from './support/pages.mjs';

let app, browser, space, chat, held;
appAndBrowser(async (a, b) => {
  app = a;
  browser = b;
  space = await api(app, 'POST', '/spaces', { name: 'Dialogs', icon: '', color: null });
});
before(async () => {
  held = heldReplies((body) => (askedFor(body) === 'tags' ? '["from-a"]' : 'Title for A'));
  let answer = held.reply;
  chat = await startFakeChat((body, index) => answer(body, index));
  chat.answerWith = (next) => (answer = next);
});
after(async () => {
  await chat?.close();
});

async function useChat() {
  await api(app, 'POST', '/ai/config', { apiUrl: chat.url, apiKey: 'sk-test', modelName: 'fake-model' });
}

const openBrowse = (options = {}) => open(browser, app, '/', { spaceId: space.id, ...options });

async function openAdd(page, kind = 'Add Bookmark') {
  await page.getByRole('button', { name: 'Add', exact: true }).click();
  await page.getByRole('menuitem', { name: kind }).click();
  return page.getByRole('dialog');
}

const aiTitle = (dialog) => dialog.getByRole('button', { name: 'Generate Title with AI' });
const aiTags = (dialog) => dialog.getByRole('button', { name: 'AI Suggest Tags' });

test('an AI answer that comes after its dialog closed never reaches the next one', async () => {
  await useChat();
  const { page, context } = await openBrowse();
  let dialog = await openAdd(page);
  await dialog.locator('#bookmark-url').fill('https://a.test/page');
  const answers = Promise.all(
    ['/api/ai/title/generate', '/api/ai/tags/suggest'].map((path) => page.waitForResponse((r) => r.url().includes(path), { timeout: 30000 })),
  );
  await aiTitle(dialog).click();
  await aiTags(dialog).click();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });

  dialog = await openAdd(page);
  await dialog.locator('#bookmark-title').fill('My own title');
  await dialog.locator('#bookmark-url').fill('https://b.test/other');
  assert.equal(await aiTitle(dialog).isEnabled(), true, 'no spinner of the old request');
  held.release();
  await answers;
  await page.waitForTimeout(300);
  assert.equal(await dialog.locator('#bookmark-title').inputValue(), 'My own title');
  assert.equal(await dialog.getByText('from-a').count(), 0);
  assert.equal(await aiTitle(dialog).isEnabled(), true);
  assert.equal(await aiTags(dialog).isEnabled(), true);
  await context.close();
});

test('an answer for a URL the user has since changed is dropped', async () => {
  await useChat();
  const slow = heldReplies(() => 'Title for A');
  chat.answerWith(slow.reply);
  const { page, context } = await openBrowse();
  const dialog = await openAdd(page);
  await dialog.locator('#bookmark-url').fill('https://a.test/page');
  const answered = page.waitForResponse((r) => r.url().includes('/api/ai/title/generate'), { timeout: 30000 });
  await aiTitle(dialog).click();
  await dialog.locator('#bookmark-url').fill('https://b.test/other');
  await dialog.locator('#bookmark-title').fill('Mine');
  slow.release();
  await answered;
  await page.waitForTimeout(300);
  assert.equal(await dialog.locator('#bookmark-title').inputValue(), 'Mine');
  await context.close();
});

test('an empty title answer keeps the title typed and says there was no suggestion', async () => {
  await useChat();
  chat.answerWith(() => '""');
  for (const [language, said] of [
    ['en', 'The AI had no title to suggest; your title is kept.'],
    ['zh', 'AI 没有给出标题建议，已保留你的标题。'],
  ]) {
    const { page, context } = await openBrowse({ language });
    await page.getByRole('button', { name: language === 'en' ? 'Add' : '添加', exact: true }).click();
    await page.getByRole('menuitem').first().click();
    const dialog = page.getByRole('dialog');
    await dialog.locator('#bookmark-url').fill('https://a.test/page');
    await dialog.locator('#bookmark-title').fill('Kept as typed');
    await dialog.getByRole('button', { name: language === 'en' ? 'Generate Title with AI' : 'AI 生成标题' }).click();
    await dialog.getByRole('status').filter({ hasText: said }).waitFor();
    assert.equal(await dialog.locator('#bookmark-title').inputValue(), 'Kept as typed');
    await context.close();
  }
});

test('New Folder and Add Bookmark open with the title field focused, so typing fills it', async () => {
  const { page, context } = await openBrowse();
  for (const kind of ['Add Bookmark', 'New Folder']) {
    const dialog = await openAdd(page, kind);
    await page.keyboard.type('Typed at once');
    assert.equal(await dialog.locator('#bookmark-title').inputValue(), 'Typed at once', kind);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  await context.close();
});

// The smallest window: every dialog lies inside the view, its title and
// buttons in sight.
async function assertFits(page, dialog, what) {
  const view = page.viewportSize();
  const inView = async (locator, part) => {
    const box = await locator.boundingBox();
    assert.ok(box, `${what}: ${part} is shown`);
    assert.ok(box.y >= 0 && box.y + box.height <= view.height + 0.5, `${what}: ${part} at ${box.y}..${box.y + box.height} in ${view.height}`);
  };
  await inView(dialog, 'the dialog');
  await inView(dialog.getByRole('heading').first(), 'the title');
  const buttons = dialog.locator('button:visible');
  await inView(buttons.last(), 'the last button');
}

test('at 800x600 every dialog keeps its title and buttons reachable (screenshots in both themes and languages)', async () => {
  const folder = await api(app, 'POST', '/bookmarks', { title: 'Reading', isFolder: true, spaceId: space.id });
  const bookmark = await api(app, 'POST', '/bookmarks', {
    title: 'A page with tags',
    url: 'https://example.test/',
    isFolder: false,
    parentId: null,
    tags: ['one', 'two'],
    spaceId: space.id,
  });
  void folder;
  void bookmark;
  const other = await api(app, 'POST', '/spaces', { name: 'Spare', icon: '', color: null });
  void other;
  for (const language of ['en', 'zh']) {
    for (const theme of ['light', 'dark']) {
      const { page, context } = await openBrowse({ language, theme });
      await page.setViewportSize({ width: 800, height: 600 });
      await page.getByTestId('bookmark-item').first().waitFor();
      const shot = async (name, dialog) => {
        await assertFits(page, dialog, `${name} ${theme} ${language}`);
        await page.waitForTimeout(150);
        await screenshot(page, `dialog-${name}-800x600-${theme}-${language}`);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
      };
      const add = language === 'en' ? 'Add' : '添加';
      for (const [i, name] of ['add-bookmark', 'add-folder'].entries()) {
        await page.getByRole('button', { name: add, exact: true }).click();
        await page.getByRole('menuitem').nth(i).click();
        await shot(name, page.getByRole('dialog'));
      }
      const item = page.getByTestId('bookmark-item').filter({ hasText: 'A page with tags' });
      for (const [entry, name] of [
        [/^(Edit|编辑)$/, 'edit'],
        [/^(Move to\.\.\.|移动到)/, 'move-to'],
        [/^(Delete|删除)$/, 'delete'],
      ]) {
        await item.click({ button: 'right' });
        await page.getByRole('menuitem', { name: entry }).click();
        await shot(name, page.getByRole('dialog').or(page.getByRole('alertdialog')).first());
      }
      await page.getByTestId('space-switcher').click();
      await page.getByRole('menuitem', { name: /Manage Spaces|管理空间/ }).click();
      const manage = page.getByRole('dialog');
      await assertFits(page, manage, `manage ${theme} ${language}`);
      await screenshot(page, `dialog-manage-spaces-800x600-${theme}-${language}`);
      await manage
        .getByRole('button', { name: /^(Delete|删除)$/ })
        .first()
        .click();
      const confirm = page.getByRole('alertdialog');
      await assertFits(page, confirm, `space delete ${theme} ${language}`);
      await page.waitForTimeout(450);
      await screenshot(page, `dialog-space-delete-800x600-${theme}-${language}`);
      await page.keyboard.press('Escape');
      await confirm.waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await context.close();
    }
  }
});
