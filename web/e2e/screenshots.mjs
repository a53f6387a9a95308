// Screenshots of the shell for a person to look at:
//   TV_APP_BIN=... node e2e/screenshots.mjs <out-dir>
import { startApp } from './support/app.mjs';
import { desktopBridge, launchBrowser, openPage } from './support/browser.mjs';

const out = process.argv[2] ?? '.';
const app = await startApp();
const browser = await launchBrowser();
try {
  for (const locale of ['zh-CN', 'en-US']) {
    for (const theme of ['light', 'dark']) {
      const storage = {
        'tessaravine-settings': JSON.stringify({ state: { hasCompletedOnboarding: true, theme }, version: 0 }),
      };
      const { page, context } = await openPage(browser, app, { locale, storage, path: '/settings/about' });
      await page.locator('header').waitFor();
      await page.screenshot({ path: `${out}/shell-${locale}-${theme}.png` });
      await context.close();
    }
  }
  const { page, context } = await openPage(browser, app, { onboarded: false, locale: 'zh-CN' });
  await page.getByRole('button').first().waitFor();
  await page.screenshot({ path: `${out}/onboarding-zh-CN.png` });
  await context.close();
  for (const [locale, theme] of [
    ['en-US', 'light'],
    ['zh-CN', 'dark'],
  ]) {
    const storage = { 'tessaravine-settings': JSON.stringify({ state: { hasCompletedOnboarding: true, theme }, version: 0 }) };
    const bridge = desktopBridge(app, async (cmd, args, emit) => {
      if (cmd === 'plugin:updater|check') return { rid: 1, currentVersion: '1.9.4', version: '2.0.0', body: '- Faster search\n- Spaces can be reordered' };
      if (cmd === 'plugin:updater|download_and_install') {
        await emit(args.onEvent, { event: 'Started', data: { contentLength: 12582912 } });
        await emit(args.onEvent, { event: 'Progress', data: { chunkLength: 4718592 } });
        return new Promise(() => {});
      }
      return null;
    });
    const { page, context } = await openPage(browser, app, { locale, storage, bridge });
    await page.getByRole('dialog').waitFor();
    await page.screenshot({ path: `${out}/update-offer-${locale}-${theme}.png` });
    await page.getByRole('dialog').getByRole('button').nth(0).click();
    await page.getByRole('progressbar').waitFor();
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${out}/update-progress-${locale}-${theme}.png` });
    await context.close();
  }
} finally {
  await browser.close();
  await app.stop();
}
