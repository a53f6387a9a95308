import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { startFakeChat } from './support/fakeChat.mjs';
import { appAndBrowser, forwardTo, open, screenshot } from './support/pages.mjs';

let app, browser, chat;
appAndBrowser((a, b) => {
  app = a;
  browser = b;
});
before(async () => {
  chat = await startFakeChat(() => 'pong');
});
after(async () => {
  await chat?.close();
});

test('presets by language: five in Chinese, four in English, the default settings on OpenAI', async () => {
  const zh = await open(browser, app, '/settings/ai', { desktop: forwardTo(app), language: 'zh' });
  await zh.page.getByRole('button', { name: /DeepSeek/ }).waitFor();
  assert.equal(await zh.page.getByRole('button', { name: /通义千问/ }).count(), 1);
  assert.match(await zh.page.getByRole('button', { name: /DeepSeek/ }).innerText(), /推荐/);
  assert.equal(await zh.page.getByRole('button', { name: 'OpenAI' }).getAttribute('aria-pressed'), 'true');
  assert.equal(await zh.page.locator('#ai-model').inputValue(), 'gpt-4o-mini');
  await screenshot(zh.page, 'settings-ai-light-zh');
  await zh.context.close();
  const en = await open(browser, app, '/settings/ai', { desktop: forwardTo(app), language: 'en', theme: 'dark' });
  await en.page.getByRole('button', { name: /OpenAI/ }).waitFor();
  assert.equal(await en.page.getByRole('button', { name: /Qwen/ }).count(), 0);
  assert.match(await en.page.getByRole('button', { name: /OpenAI/ }).innerText(), /Recommended/);
  await en.page.getByRole('button', { name: /Ollama/ }).click();
  assert.equal(await en.page.locator('#ai-key').count(), 0);
  await en.page.getByText('Ollama runs locally, no API Key required').waitFor();
  await screenshot(en.page, 'settings-ai-dark-en');
  await en.context.close();
});

test('custom settings are saved and the connection test runs against the service', async () => {
  const { page, calls, context } = await open(browser, app, '/settings/ai', { desktop: forwardTo(app), language: 'en' });
  await page.getByRole('button', { name: 'Custom' }).click();
  await page.locator('#ai-url').fill(chat.url);
  await page.locator('#ai-model').fill('fake-model');
  await page.locator('#ai-key').fill('sk-test');
  // Testing with unsaved edits saves them first.
  await page.getByRole('button', { name: 'Test Connection' }).click();
  await page.getByText('Model: fake-model-1').waitFor();
  // Reads every window makes at its start aside, the test saves and then tests.
  const startReads = ['get_ai_config', 'get_app_info', 'get_api_token', 'get_restore_status'];
  assert.deepEqual(
    calls.map((c) => c.cmd).filter((c) => !startReads.includes(c) && !c.startsWith('plugin:')),
    ['set_ai_config', 'test_ai_connection'],
  );
  assert.equal(chat.requests.at(-1).headers.authorization, 'Bearer sk-test');
  const stored = await api(app, 'GET', '/ai/config');
  assert.deepEqual(stored, { apiUrl: chat.url, apiKey: 'sk-test', modelName: 'fake-model' });
  // A loopback address by number is still "custom"; the form stays as saved.
  assert.equal(await page.getByRole('button', { name: 'Custom' }).getAttribute('aria-pressed'), 'true');
  await context.close();
});

test('a service that is down shows the failure', async () => {
  await api(app, 'POST', '/ai/config', { apiUrl: 'http://127.0.0.1:9/v1', apiKey: 'k', modelName: 'm' });
  const { page, context } = await open(browser, app, '/settings/ai', { desktop: forwardTo(app), language: 'en' });
  await page.getByRole('button', { name: 'Test Connection' }).click();
  await page.getByText(/连接失败/).waitFor();
  await context.close();
});
