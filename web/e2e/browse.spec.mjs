// The bookmark screens against the real headless app, in English and in Chinese:
// spaces, the add/edit dialog, drag and drop, favourites, tags, the palette, the
// toolbar, markup in titles, screenshots, and a large folder.
import { after, before, describe, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { ARTIFACTS, startApp } from './support/app.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import * as J from './browse.journeys.mjs';

function apiOf(app) {
  const call = async (method, path, body, query) => {
    const url = new URL(`${app.baseUrl}/api${path}`);
    for (const [k, v] of Object.entries(query ?? {})) url.searchParams.set(k, v);
    const reply = await fetch(url, {
      method,
      headers: { 'Content-Type': 'application/json', 'X-API-Token': app.token },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (reply.status === 204) return null;
    const data = await reply.json();
    if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${JSON.stringify(data)}`);
    return data;
  };
  return {
    get: (path, query) => call('GET', path, undefined, query),
    post: (path, body) => call('POST', path, body),
  };
}

function seedBinary() {
  if (process.env.TV_SEED_BIN) return process.env.TV_SEED_BIN;
  const guess = resolve(dirname(process.env.TV_APP_BIN ?? '.'), '../tests/tv_e2e_seed');
  if (!existsSync(guess)) throw new Error('TV_SEED_BIN names the seeding tool (tests/tools/e2e_seed.cpp)');
  return guess;
}

const settings = (language, theme = 'light') => JSON.stringify({ state: { hasCompletedOnboarding: true, language, theme }, version: 0 });

let app;
let browser;
let api;

before(async () => {
  app = await startApp();
  browser = await launchBrowser();
  api = apiOf(app);
  mkdirSync(ARTIFACTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await app?.stop();
});

for (const lang of ['en', 'zh']) {
  describe(`journeys in ${lang}`, () => {
    const ctx = { lang };
    let context;
    before(async () => {
      const opened = await openPage(browser, app, {
        locale: lang === 'zh' ? 'zh-CN' : 'en-US',
        storage: { 'tessaravine-settings': settings(lang) },
      });
      context = opened.context;
      Object.assign(ctx, { page: opened.page, api });
      opened.page.setDefaultTimeout(10000);
    });
    after(async () => context?.close());

    test('create a space and switch to it', async () => {
      ctx.spaceId = await J.spaceJourney(ctx);
    });
    test('add a folder and a tagged bookmark, edit it, favourite it, move it by drag and drop and reorder siblings', async () => {
      Object.assign(ctx, await J.bookmarkJourney(ctx));
    });
    test('rename a tag and change its colour', async () => J.tagJourney(ctx));
    test('search from the palette with the keyboard and open a result', async () => J.searchJourney(ctx));
    test('select several items and delete them from the toolbar', async () => J.toolbarJourney(ctx));
    test('markup in a title shows as text and a javascript: address opens nothing', async () => J.markupJourney(ctx));
  });
}

describe('screenshots at 1200x800', () => {
  for (const lang of ['en', 'zh']) {
    for (const theme of ['light', 'dark']) {
      test(`${lang}, ${theme}`, async () => {
        const { page, context } = await openPage(browser, app, {
          locale: lang === 'zh' ? 'zh-CN' : 'en-US',
          colorScheme: theme,
          storage: { 'tessaravine-settings': settings(lang, theme) },
        });
        const spaceId = (await api.get('/spaces')).find((s) => s.isDefault).id;
        const shot = (name) => page.screenshot({ path: join(ARTIFACTS, `${name}-${lang}-${theme}.png`) });
        await J.screenshotJourney({ page, api, spaceId, shot });
        await context.close();
      });
    }
  }
  after(() => console.log(`screenshots in ${ARTIFACTS}`));
});

describe('large collections', () => {
  test('a folder of 5,000 builds only a window of rows, scrolls to its end and is searchable', async () => {
    const db = join(app.home, '.local/share/com.tessaravine.app/tessaravine.db');
    const seed = async (...args) => {
      const out = execFileSync(seedBinary(), [db, String(args[0]), ...args.slice(1).map(String)], { stdio: ['ignore', 'pipe', 'inherit'] });
      return JSON.parse(out.toString());
    };
    const { page, context } = await openPage(browser, app, { storage: { 'tessaravine-settings': settings('en') } });
    page.setDefaultTimeout(30000);
    await J.largeFolderJourney({ page, seed });
    await context.close();
  });
});
