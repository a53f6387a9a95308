import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appAndBrowser, open, screenshot } from './support/pages.mjs';

let app, browser;
appAndBrowser((a, b) => {
  app = a;
  browser = b;
});

test('a fresh profile shows onboarding once and ends in the bookmark browser', async () => {
  const { page, context } = await open(browser, app, '/settings/backup', { onboarded: false, language: 'en' });
  await page.getByRole('heading', { name: 'Welcome to Tessaravine' }).waitFor();
  assert.equal(await page.getByRole('navigation').count(), 0, 'no sidebar while onboarding');
  await screenshot(page, 'onboarding-light-en');
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.waitForURL((u) => u.pathname === '/');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tessaravine-settings')).state.hasCompletedOnboarding);
  assert.equal(stored, true);
  await page.reload();
  await page.getByRole('link', { name: 'Settings' }).first().waitFor();
  assert.equal(await page.getByRole('heading', { name: 'Welcome to Tessaravine' }).count(), 0);
  await context.close();
});

test('the spaces card opens the help at its spaces section', async () => {
  const { page, context } = await open(browser, app, '/', { onboarded: false, language: 'zh', theme: 'dark' });
  await page.getByRole('heading', { name: '欢迎使用 Tessaravine' }).waitFor();
  await screenshot(page, 'onboarding-dark-zh');
  await page.getByRole('button', { name: /了解空间概念/ }).click();
  await page.waitForURL((u) => u.pathname === '/settings/help' && u.searchParams.get('section') === 'spaces');
  const section = page.locator('section#spaces h2');
  await section.waitFor();
  await page.waitForFunction(() => {
    const el = document.querySelector('section#spaces');
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.top < window.innerHeight / 2;
  });
  // The entry of the section in view is the active one once scrolling settles.
  await page.waitForFunction(() => document.querySelector('nav button[aria-current="true"]')?.textContent === '空间管理');
  await context.close();
});
