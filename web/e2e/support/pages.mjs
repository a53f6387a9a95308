// Helpers of the settings, AI and onboarding page tests on top of
// browser.mjs: the stored preferences a page starts with, a desktop bridge
// that hands commands to the app, and screenshots kept as CI artefacts.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { ARTIFACTS, startApp } from './app.mjs';
import { launchBrowser, openPage } from './browser.mjs';

/** A bridge handler that sends every command to the app's command bridge. */
export const forwardTo = (app) => async (cmd, args) => {
  const reply = await app.bridge.call(cmd, args);
  if (reply.ok) return reply.value;
  throw { rejectWith: reply.value };
};

/** Rejects a command as the app does, with its plain error record. */
export const rejectWith = (message, code = 'VALIDATION_ERROR') => ({ rejectWith: { code, message } });

/**
 * Opens `route` with the interface preferences given; `desktop` is a bridge
 * handler (cmd, args, emit), or absent for a browser tab.
 */
export function open(browser, app, route, { desktop, theme = 'light', language = 'en', onboarded = true, spaceId = null } = {}) {
  const storage = {
    'tessaravine-settings': JSON.stringify({ state: { theme, language, hasCompletedOnboarding: onboarded }, version: 0 }),
    'tessaravine-language': language,
  };
  if (spaceId) storage['tessaravine-space'] = JSON.stringify({ state: { currentSpaceId: spaceId }, version: 0 });
  return openPage(browser, app, {
    path: route,
    locale: language === 'zh' ? 'zh-CN' : 'en-US',
    colorScheme: theme === 'dark' ? 'dark' : 'light',
    storage,
    onboarded,
    bridge: desktop,
  });
}

export async function screenshot(page, name) {
  const dir = process.env.TV_E2E_SCREENSHOTS || join(ARTIFACTS, 'screenshots');
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`), fullPage: true });
}

/** One app (with its command bridge) and one browser for the file's tests; `use` receives both. */
export function appAndBrowser(use) {
  let app, browser;
  before(async () => {
    app = await startApp({ commandBridge: true });
    browser = await launchBrowser();
    await use(app, browser);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });
}
