import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { appAndBrowser, forwardTo, open, screenshot } from './support/pages.mjs';

let app, browser;
appAndBrowser((a, b) => {
  app = a;
  browser = b;
});

test('the language page switches the interface and the choice survives a reload', async () => {
  const { page, context } = await open(browser, app, '/settings/language', { language: 'zh' });
  await page.getByRole('heading', { name: '语言设置' }).waitFor();
  await page.getByRole('button', { name: 'English' }).click();
  await page.getByRole('heading', { name: 'Language Settings' }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'English' }).getAttribute('aria-pressed'), 'true');
  await page.reload();
  await page.getByRole('heading', { name: 'Language Settings' }).waitFor();
  await context.close();
});

test('the theme menu turns the page dark', async () => {
  const { page, context } = await open(browser, app, '/settings/language', { language: 'en', theme: 'light' });
  await page.getByRole('heading', { name: 'Language Settings' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
  await page.getByRole('button', { name: 'Switch Theme' }).click();
  await page.getByRole('menuitemradio', { name: 'Dark' }).click();
  await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
  await screenshot(page, 'settings-language-dark-en');
  await context.close();
});

test('launch at login is switched through the app and shows what the service reports', async () => {
  const { page, calls, context } = await open(browser, app, '/settings/startup', { desktop: forwardTo(app), language: 'en' });
  const toggle = page.getByRole('switch', { name: 'Start automatically at login' });
  await toggle.waitFor();
  assert.equal(await toggle.getAttribute('aria-checked'), 'false');
  await toggle.click();
  await page.waitForFunction(() => document.querySelector('[role=switch]')?.getAttribute('aria-checked') === 'true');
  assert.ok(calls.some((c) => c.cmd === 'plugin:autostart|enable'));
  const autostartDir = path.join(app.home, '.config/autostart');
  assert.ok(fs.existsSync(autostartDir) && fs.readdirSync(autostartDir).length > 0, 'an autostart entry was written');
  await page.reload();
  await page.getByRole('switch', { name: 'Start automatically at login' }).waitFor();
  assert.equal(await page.getByRole('switch').getAttribute('aria-checked'), 'true');
  await context.close();
});

test('in a browser tab desktop-only pages show the notice and call no command', async () => {
  const { page, context } = await open(browser, app, '/settings', { language: 'zh' });
  await page.waitForURL((u) => u.pathname === '/settings/browser');
  await page.getByText('「浏览器访问」功能需要访问本地文件系统').waitFor();
  for (const [route, feature] of [
    ['/settings/backup', '备份'],
    ['/settings/import', '导入'],
    ['/settings/export', '导出'],
  ]) {
    await page.getByRole('link', { name: feature, exact: true }).click();
    await page.waitForURL((u) => u.pathname === route);
    await page.getByText(`「${feature}」功能需要访问本地文件系统`).waitFor();
  }
  await page.getByRole('link', { name: '启动设置' }).click();
  const toggle = page.getByRole('switch');
  await toggle.waitFor();
  await toggle.click();
  await page.waitForTimeout(200);
  assert.equal(await page.getByRole('switch').getAttribute('aria-checked'), 'false');
  assert.equal(await page.evaluate(() => window.__TESSARAVINE__ === undefined), true);
  await context.close();
});
