// Headless Chromium from Debian (/usr/bin/chromium), driven by
// playwright-core; nothing is ever downloaded.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.TV_CHROMIUM || '/usr/bin/chromium';

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// Opens a page of the app in a fresh context.
//   locale, colorScheme: what the browser reports
//   storage: local-storage entries written before the first load only
//            (a reload keeps what the page itself stored)
//   onboarded: seeds a finished onboarding (default true)
//   bridge: async (cmd, args, emit) => value, or throws {rejectWith: value};
//           present: the page runs as in the desktop window
export async function openPage(browser, app, options = {}) {
  const { path = '/', locale = 'en-US', colorScheme = 'light', storage = {}, onboarded = true, bridge } = options;
  const context = await browser.newContext({ locale, colorScheme, viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (msg) => consoleLines.push(msg.text()));
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));

  const seeded = { ...storage };
  if (onboarded && !('tessaravine-settings' in seeded)) {
    seeded['tessaravine-settings'] = JSON.stringify({ state: { hasCompletedOnboarding: true }, version: 0 });
  }
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('__tv_seeded')) return;
    sessionStorage.setItem('__tv_seeded', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, seeded);

  const calls = [];
  if (bridge) {
    const emit = (name, payload) => page.evaluate(([n, p]) => window.__tvMockEmit(n, p), [name, payload]);
    await page.exposeBinding('__tvMockInvoke', async (_source, cmd, args) => {
      calls.push({ cmd, args });
      try {
        return { ok: true, value: (await bridge(cmd, args, emit)) ?? null };
      } catch (error) {
        if (error && typeof error === 'object' && 'rejectWith' in error) return { ok: false, value: error.rejectWith };
        return { ok: false, value: String(error) };
      }
    });
    await page.addInitScript(() => {
      const listeners = new Map();
      window.__tvMockEmit = (name, payload) => {
        for (const handler of listeners.get(name) ?? []) handler({ event: name, payload });
      };
      window.__TESSARAVINE__ = {
        invoke: async (cmd, args) => {
          const reply = await window.__tvMockInvoke(cmd, JSON.parse(JSON.stringify(args ?? {})));
          if (reply.ok) return reply.value;
          throw reply.value;
        },
        listen: async (name, handler) => {
          if (!listeners.has(name)) listeners.set(name, new Set());
          listeners.get(name).add(handler);
          return () => listeners.get(name).delete(handler);
        },
      };
    });
  }
  await page.goto(app.baseUrl + path);
  return { page, context, calls, consoleLines };
}

// Records the page's calls of window.open from now until it reloads; the
// returned function reads the addresses asked for. A click's handlers have
// run by the time Playwright's click resolves, so the record needs no wait,
// while the new window itself may take a while to appear on a busy machine.
export async function recordWindowOpens(page) {
  await page.evaluate(() => {
    window.__tvOpened = [];
    const open = window.open.bind(window);
    window.open = (...args) => {
      window.__tvOpened.push(String(args[0]));
      return open(...args);
    };
  });
  return () => page.evaluate(() => window.__tvOpened);
}

// The desktop answers every screen needs from the bridge: the app's port and
// the real token; other commands fall to `more` (or resolve null).
export function desktopBridge(app, more = async () => null) {
  return async (cmd, args, emit) => {
    if (cmd === 'get_app_info') return { name: 'Tessaravine', version: '1.9.4', description: '', isDev: false, httpPort: 19528 };
    if (cmd === 'get_api_token') return app.token;
    // The window reads the folder list through its bridge: answer it as the app would.
    if (cmd === 'get_folders') {
      const reply = await fetch(`${app.baseUrl}/api/folders?space_id=${encodeURIComponent(args.spaceId)}`, { headers: { 'X-API-Token': app.token } });
      return reply.json();
    }
    return more(cmd, args, emit);
  };
}
