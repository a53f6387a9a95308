// Journeys of the bookmark screens, run against the real headless app with data seeded through the API.
// Each journey checks its final state on the server, not only on the page.
import assert from 'node:assert/strict';
import { recordWindowOpens } from './support/browser.mjs';

const T = {
  en: {
    newSpace: 'New Space',
    create: 'Create',
    add: 'Add',
    newFolder: 'New Folder',
    addBookmark: 'Add Bookmark',
    edit: 'Edit',
    save: 'Save',
    favorites: 'Favorites',
    recentlyAdded: 'Recently Added',
    delete: 'Delete',
    allBookmarks: 'All Bookmarks',
    searchPlaceholder: 'Search bookmarks...',
  },
  zh: {
    newSpace: '新建空间',
    create: '创建',
    add: '添加',
    newFolder: '新建文件夹',
    addBookmark: '添加书签',
    edit: '编辑',
    save: '保存',
    favorites: '收藏',
    recentlyAdded: '最近添加',
    delete: '删除',
    allBookmarks: '全部书签',
    searchPlaceholder: '搜索书签...',
  },
};

async function until(fn, what, timeout = 5000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}; last value ${JSON.stringify(last)}`);
}

const items = (page) => page.getByTestId('bookmark-item');

// Space: create one from the switcher and switch to it.
export async function spaceJourney({ page, api, lang }) {
  const t = T[lang];
  const name = `Space ${lang} ${Date.now() % 100000}`;
  await page.getByTestId('space-switcher').click();
  await page.getByRole('menuitem', { name: t.newSpace }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('textbox').first().fill(`  ${name}  `);
  await dialog.getByRole('button', { name: t.create, exact: true }).click();
  await dialog.waitFor({ state: 'hidden' });
  const spaces = await api.get('/spaces');
  const created = spaces.find((s) => s.name === name);
  assert.ok(created, 'the trimmed name is stored');
  await page.getByTestId('space-switcher').click();
  await page.getByRole('menuitem', { name }).click();
  await until(async () => (await page.getByTestId('space-switcher').getAttribute('aria-label')) === name, 'switch');
  return created.id;
}

async function openAdd(page, t, entry) {
  await page.getByRole('button', { name: t.add, exact: true }).click();
  await page.getByRole('menuitem', { name: entry }).click();
  return page.getByRole('dialog');
}

// Folder and bookmark through the dialog, then edit, favourite, drag into the folder and reorder.
export async function bookmarkJourney({ page, api, lang, spaceId }) {
  const t = T[lang];
  let dialog = await openAdd(page, t, t.newFolder);
  await dialog.locator('#bookmark-title').fill('Reading');
  await dialog.locator('button[type=submit]').click();
  await dialog.waitFor({ state: 'hidden' });

  dialog = await openAdd(page, t, t.addBookmark);
  await dialog.locator('#bookmark-title').fill('  Example article ');
  await dialog.locator('#bookmark-url').fill('https://example.com/article');
  const tagField = dialog.getByRole('textbox', { name: /标签|tags/i });
  await tagField.fill('news');
  await tagField.press('Enter');
  await tagField.fill('tech');
  await tagField.press('Enter');
  await dialog.locator('button[type=submit]').click();
  await dialog.waitFor({ state: 'hidden' });

  let top = await api.get('/folders/root/children', { space_id: spaceId });
  const folder = top.find((b) => b.isFolder && b.title === 'Reading');
  const article = top.find((b) => b.title === 'Example article');
  assert.ok(folder && article, 'folder and trimmed bookmark stored at the top level');
  assert.deepEqual(
    article.tags.map((x) => x.name),
    ['news', 'tech'],
  );

  // Edit through the item's menu.
  await items(page).filter({ hasText: 'Example article' }).click({ button: 'right' });
  await page.getByRole('menuitem', { name: t.edit, exact: true }).click();
  dialog = page.getByRole('dialog');
  await dialog.locator('#bookmark-title').fill('Example article (edited)');
  await dialog.locator('#bookmark-description').fill('a note');
  await dialog.locator('button[type=submit]').click();
  await dialog.waitFor({ state: 'hidden' });
  const edited = await api.get(`/bookmarks/${article.id}`);
  assert.equal(edited.title, 'Example article (edited)');
  assert.equal(edited.description, 'a note');

  // Favourite it, then find it in favourites and recently added.
  const row = items(page).filter({ hasText: 'Example article (edited)' });
  await row.hover();
  await row.getByRole('button', { name: /收藏|Favorite/ }).click();
  await until(async () => (await api.get(`/bookmarks/${article.id}`)).isFavorite, 'favourite stored');
  await page.getByRole('button', { name: t.favorites, exact: false }).first().click();
  await items(page).filter({ hasText: 'Example article (edited)' }).waitFor();
  await page.getByRole('button', { name: t.recentlyAdded }).click();
  await items(page).filter({ hasText: 'Example article (edited)' }).waitFor();
  await page.getByTestId('sidebar-all-bookmarks').click();

  // Drag it onto the middle of the folder row: it moves inside.
  await items(page).filter({ hasText: 'Example article (edited)' }).waitFor();
  const source = items(page).filter({ hasText: 'Example article (edited)' });
  const target = items(page).filter({ hasText: 'Reading' });
  await source.dragTo(target, { targetPosition: { x: 60, y: 38 } });
  await until(async () => (await api.get(`/bookmarks/${article.id}`)).parentId === folder.id, 'moved into the folder');

  // Reorder three siblings inside the folder: C onto the upper half of A gives C, A, B.
  for (const title of ['B', 'C']) {
    await api.post('/bookmarks', { title, url: `https://example.com/${title}`, parentId: folder.id, isFolder: false, tags: [], spaceId });
  }
  await page.getByTestId('sidebar-folder').filter({ hasText: 'Reading' }).click();
  await items(page).filter({ hasText: /^C/ }).waitFor();
  const a = items(page).filter({ hasText: 'Example article (edited)' });
  await items(page)
    .filter({ hasText: /^C/ })
    .dragTo(a, { targetPosition: { x: 60, y: 5 } });
  await until(async () => {
    const kids = await api.get(`/folders/${folder.id}/children`, { space_id: spaceId });
    return kids.map((k) => k.title).join(',') === 'C,Example article (edited),B';
  }, 'reordered siblings');
  return { folder, article };
}

// Rename a tag and give it a colour through its menu.
export async function tagJourney({ page, api, spaceId }) {
  const tag = page.getByTestId('sidebar-tag').filter({ hasText: 'news' });
  await tag.click({ button: 'right' });
  await page.getByRole('menuitem', { name: '重命名' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('textbox').fill('headlines');
  await dialog.getByRole('button', { name: '确定' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await page.getByTestId('sidebar-tag').filter({ hasText: 'headlines' }).click({ button: 'right' });
  await page.getByRole('menuitem', { name: '更改颜色' }).click();
  await page.getByRole('menuitem', { name: 'green' }).click();
  await until(async () => {
    const tags = await api.get('/bookmarks/tags', { space_id: spaceId });
    const t = tags.find((x) => x.name === 'headlines');
    return t && t.color === '#22c55e' && !tags.some((x) => x.name === 'news');
  }, 'renamed and coloured tag');
  const dot = page.getByTestId('sidebar-tag').filter({ hasText: 'headlines' }).getByTestId('tag-dot');
  await until(async () => (await dot.evaluate((el) => getComputedStyle(el).backgroundColor)) === 'rgb(34, 197, 94)', 'dot colour');
}

// Palette: Ctrl+K, type, marked match, Enter opens the folder result.
export async function searchJourney({ page, lang }) {
  await page.keyboard.press('Control+k');
  const box = page.getByRole('combobox');
  await until(() => box.evaluate((el) => el === document.activeElement), 'focus in the palette');
  await box.pressSequentially('readi');
  const result = page.getByTestId('search-result').filter({ hasText: 'Reading' });
  await result.waitFor();
  assert.equal((await result.locator('mark').first().textContent()).toLowerCase(), 'readi');
  await box.press('Enter');
  await page.getByRole('navigation', { name: 'breadcrumb' }).getByText('Reading').waitFor();
  assert.equal(await box.inputValue(), '', `palette cleared (${lang})`);
}

// Toolbar: select two items in edit mode and delete them.
export async function toolbarJourney({ page, api, lang, spaceId, folder }) {
  const t = T[lang];
  await page.getByRole('button', { name: t.edit, exact: true }).click();
  await items(page).filter({ hasText: /^B/ }).click();
  await items(page).filter({ hasText: /^C/ }).click();
  await until(async () => (await page.getByTestId('selected-count').textContent()).includes('2'), 'two selected');
  await page.getByRole('button', { name: t.delete, exact: true }).click();
  const confirm = page.getByRole('alertdialog');
  await confirm.getByRole('button', { name: t.delete, exact: true }).click();
  await confirm.waitFor({ state: 'hidden' });
  const kids = await api.get(`/folders/${folder.id}/children`, { space_id: spaceId });
  assert.deepEqual(
    kids.map((k) => k.title),
    ['Example article (edited)'],
  );
}

// Markup in a title is text, and a javascript: address opens nothing.
export async function markupJourney({ page, api, spaceId }) {
  const title = '<img src=x onerror=alert(1)>';
  await api.post('/bookmarks', { title, url: 'javascript:alert(1)', isFolder: false, tags: [], spaceId });
  let dialogs = 0;
  page.on('dialog', (d) => {
    dialogs++;
    void d.dismiss();
  });
  await page.getByTestId('sidebar-all-bookmarks').click();
  const row = items(page).filter({ hasText: title });
  await row.waitFor();
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  const opened = await recordWindowOpens(page);
  await row.click();
  // The refusal notice names the scheme in either language.
  await page.getByText(/["“]javascript:["”]/).waitFor();
  assert.equal(dialogs, 0, 'no script ran');
  assert.deepEqual(await opened(), [], 'no window opened');
}

// A folder of 5,000 bookmarks: only a window of rows is built, scrolling to
// the end shows its last bookmark, and the palette finds one deep inside it.
// `seed` fills the database through the seeding tool: count, then flags
// (--folder, --tag, --prefix). How fast this is, bench/web/large_collections.mjs tells.
export async function largeFolderJourney({ page, seed }) {
  await seed(5000, '--folder', 'Big', '--prefix', 'Big');
  await page.reload();
  await page.getByTestId('sidebar-folder').filter({ hasText: 'Big' }).click();
  await items(page).filter({ hasText: 'Big 0' }).first().waitFor();
  assert.ok((await items(page).count()) < 200, 'only a window of rows is built');

  const list = page.getByTestId('bookmark-list');
  await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await items(page).filter({ hasText: 'Big 4999' }).waitFor();
  assert.ok((await items(page).count()) < 200, 'the window moved with the scroll');

  const box = page.getByRole('combobox');
  await box.click();
  await box.pressSequentially('Big 4321');
  await page.getByTestId('search-result').filter({ hasText: 'Big 4321' }).waitFor();
  await box.press('Escape');
}

// The browser screen in each display mode and with its dialogs open, for review.
export async function screenshotJourney({ page, api, spaceId, shot }) {
  const folder = await api.post('/bookmarks', { title: 'Projects', isFolder: true, tags: [], spaceId });
  await api.post('/bookmarks', { title: 'Sub folder', isFolder: true, parentId: folder.id, tags: [], spaceId });
  for (let i = 0; i < 12; i++) {
    await api.post('/bookmarks', {
      title: `Reading list item ${i} with a fairly long title that may need cutting`,
      url: `https://www.site${i}.example.org/articles/${i}`,
      description: i % 2 ? 'A short description of the page' : null,
      tags: ['news', 'tech', 'rust', 'web', 'ai'].slice(0, i % 6),
      isFolder: false,
      spaceId,
    });
  }
  await page.getByTestId('sidebar-all-bookmarks').click();
  await items(page).first().waitFor();
  for (const [mode, tip] of [
    ['list', '列表视图'],
    ['grid', '网格视图'],
    ['compact', '紧凑视图'],
    ['detail', '详细视图'],
  ]) {
    await page.getByRole('button', { name: tip }).click();
    await page.waitForTimeout(100);
    await shot(`browse-${mode}`);
  }
  await page.getByRole('button', { name: '列表视图' }).click();
  await page.getByRole('button', { name: /^(Add|添加)$/ }).click();
  await page.getByRole('menuitem').first().click();
  await page.getByRole('dialog').waitFor();
  await shot('dialog-add');
  await page.keyboard.press('Escape');
  await page.getByTestId('space-switcher').click();
  await page.getByRole('menuitem').last().click();
  await page.getByRole('dialog').waitFor();
  await shot('dialog-spaces');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+k');
  await page.getByRole('combobox').pressSequentially('reading');
  await page.getByTestId('search-result').first().waitFor();
  await shot('palette');
  await page.getByRole('combobox').press('Escape');
}
