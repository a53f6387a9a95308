import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { ARTIFACTS, api } from './support/app.mjs';
import { appAndBrowser, open } from './support/pages.mjs';

// The two pictures of the README: the bookmark screen of a small collection,
// light in English and dark in Chinese. A test run leaves the checkout as it
// was and writes them beside the other artefacts; TV_UPDATE_DOCS_IMAGES=1
// writes them into docs/images/ for the README.

let app, browser, space;
appAndBrowser(async (a, b) => {
  app = a;
  browser = b;
  space = (await api(app, 'GET', '/spaces')).find((s) => s.isDefault);
  const add = (fields) => api(app, 'POST', '/bookmarks', { isFolder: false, spaceId: space.id, ...fields });
  const reading = await add({ title: 'Reading', isFolder: true });
  const recipes = await add({ title: 'Recipes', isFolder: true });
  await add({ title: 'Tools', isFolder: true });
  await add({ title: 'Work', isFolder: true, parentId: reading.id });
  const items = [
    ['MDN Web Docs', 'https://developer.mozilla.org/', ['docs', 'web']],
    ['SQLite documentation', 'https://www.sqlite.org/docs.html', ['docs', 'database']],
    ['The Rust Programming Language', 'https://doc.rust-lang.org/book/', ['docs', 'rust']],
    ['Debian', 'https://www.debian.org/', ['linux']],
    ['维基百科', 'https://zh.wikipedia.org/', ['reference']],
    ['Hacker News', 'https://news.ycombinator.com/', ['news']],
  ];
  for (const [title, url, tags] of items) await add({ title, url, tags });
  await add({ title: 'Sourdough basics', url: 'https://example.com/sourdough', tags: ['baking'], parentId: recipes.id });
});

test('the bookmark screen for the README, light in English and dark in Chinese', async () => {
  const dir = process.env.TV_UPDATE_DOCS_IMAGES === '1' ? resolve('../docs/images') : join(ARTIFACTS, 'docs-images');
  mkdirSync(dir, { recursive: true });
  for (const [theme, language] of [
    ['light', 'en'],
    ['dark', 'zh'],
  ]) {
    const { page, context } = await open(browser, app, '/', { theme, language, spaceId: space.id });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByText('MDN Web Docs').first().waitFor();
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${dir}/bookmarks-${theme}-${language}.png` });
    await context.close();
  }
  assert.ok(true);
});
