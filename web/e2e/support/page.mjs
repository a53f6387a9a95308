// Opens the interface served by the app in headless Chromium, optionally as
// the desktop window: a stand-in window.__TESSARAVINE__ whose commands go to
// a handler in the test (which may forward them to the app's command bridge).
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';

export function launchBrowser() {
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
}

/** A handler that sends every command to the app, as the window would. */
export const forwardTo = (app) => (cmd, args) => app.bridge.call(cmd, args);

const shim = `
(() => {
  const listeners = new Map();
  window.__TESSARAVINE__ = {
    invoke: (cmd, args) => window.__tvInvoke(cmd, args ?? {}).then((r) => (r.ok ? r.value : Promise.reject(r.value))),
    listen: async (name, handler) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(handler);
      return () => listeners.get(name).delete(handler);
    },
  };
  window.__tvEmit = (event, payload) => {
    for (const h of listeners.get(event) ?? []) h({ event, payload });
  };
})();
`;

/**
 * options: desktop (a handler (cmd, args) -> {ok, value}, or null for a browser tab),
 * theme, language ("zh"/"en"), onboarded (default true), spaceId.
 */
export async function openPage(browser, app, route, { desktop = null, theme = 'light', language = 'en', onboarded = true, spaceId = null, viewport = { width: 1200, height: 800 } } = {}) {
  const context = await browser.newContext({ viewport, locale: language === 'zh' ? 'zh-CN' : 'en-US', colorScheme: theme === 'dark' ? 'dark' : 'light' });
  const settings = { state: { theme, language, hasCompletedOnboarding: onboarded }, version: 0 };
  await context.addInitScript(
    ([s, lang, space]) => {
      if (sessionStorage.getItem('tv-seeded')) return;
      sessionStorage.setItem('tv-seeded', '1');
      localStorage.setItem('tessaravine-settings', JSON.stringify(s));
      localStorage.setItem('tessaravine-language', lang);
      if (space) localStorage.setItem('tessaravine-space', JSON.stringify({ state: { currentSpaceId: space }, version: 0 }));
    },
    [settings, language, spaceId],
  );
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  const calls = [];
  if (desktop) {
    await page.exposeFunction('__tvInvoke', async (cmd, args) => {
      calls.push({ cmd, args });
      return desktop(cmd, args);
    });
    await context.addInitScript(shim);
    if (app?.bridge) {
      // Events of the app reach the page as the window would deliver them.
      const off = app.bridge.onEvent((m) => page.evaluate(([e, p]) => window.__tvEmit?.(e, p), [m.event, m.payload]).catch(() => {}));
      page.once('close', off);
    }
  }
  await page.goto(app.baseUrl + route);
  return {
    page,
    calls,
    errors,
    emit: (event, payload) => page.evaluate(([e, p]) => window.__tvEmit(e, p), [event, payload]),
    close: () => context.close(),
  };
}

/** Saves a screenshot where CI keeps its artefacts. */
export async function screenshot(page, name) {
  const dir = process.env.E2E_SCREENSHOT_DIR || path.resolve('e2e-screenshots');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}
