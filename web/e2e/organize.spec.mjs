import { test } from 'node:test';
import assert from 'node:assert/strict';
import { api } from './support/app.mjs';
import { heldReplies, idsIn, startFakeChat } from './support/fakeChat.mjs';
import { waitFor } from './support/app.mjs';
import { appAndBrowser, forwardTo, open, screenshot } from './support/pages.mjs';

let app, browser;
appAndBrowser((a, b) => {
  app = a;
  browser = b;
});

async function freshSpace(name, count, prefix = 'Page') {
  const space = await api(app, 'POST', '/spaces', { name, icon: '🧪', color: null });
  const ids = [];
  for (let i = 0; i < count; i++) {
    const b = await api(app, 'POST', '/bookmarks', { title: `${prefix} ${i}`, url: `https://site${i % 7}.test/p${i}`, isFolder: false, spaceId: space.id });
    ids.push(b.id);
  }
  return { space, ids };
}

async function useChat(reply) {
  const chat = await startFakeChat(reply);
  await api(app, 'POST', '/ai/config', { apiUrl: chat.url, apiKey: 'sk-test', modelName: 'fake-model' });
  return chat;
}

const items = (spaceId) => api(app, 'GET', `/bookmarks?space_id=${spaceId}&include_folders=true`);

async function startAnalysis(spaceId, theme = 'light') {
  const opened = await open(browser, app, '/ai/organize', { desktop: forwardTo(app), language: 'en', theme, spaceId });
  const { page } = opened;
  await page.getByTestId('organize-picker').getByText('Page 0', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Select All' }).click();
  await page.getByRole('button', { name: 'Start Analysis' }).click();
  return opened;
}

test('a small space is organised in one pass, previewed and applied', async () => {
  const { space, ids } = await freshSpace('One pass', 5);
  const chat = await useChat((body) => {
    const found = idsIn(body).filter((id) => ids.includes(id));
    return JSON.stringify({
      suggestedStructure: [{ name: 'Reading', children: [], bookmarkIds: found }],
      bookmarkMoves: found.map((id) => ({ bookmarkId: id, targetPath: ['Reading'] })),
    });
  });
  const { page, context } = await startAnalysis(space.id);
  await page.getByText('Will create').waitFor();
  assert.match(await page.getByTestId('organize-summary').innerText(), /Will create 1 new folder\n.*Will move 5 bookmarks/s);
  // The titles arrive after the result: until then a row shows its id.
  await waitFor(
    async () =>
      (await page
        .getByTestId('organize-after')
        .getByText(/^Page \d$/)
        .count()) === 5,
    'the titles in the After pane',
  );
  await screenshot(page, 'ai-organize-preview-light-en');
  await page.getByRole('button', { name: 'Confirm Apply' }).click();
  await page.getByText('Created 1 folders, moved 5 bookmarks').waitFor();
  const all = await items(space.id);
  const folder = all.find((b) => b.isFolder && b.title === 'Reading');
  assert.ok(folder, 'the proposed folder exists');
  assert.equal(all.filter((b) => b.parentId === folder.id).length, 5);
  assert.equal(chat.requests.length, 1);
  // Organising again starts from the folders the apply made.
  await page.getByRole('button', { name: 'Continue Organizing' }).click();
  await page.getByTestId('organize-picker').getByText('Reading', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Select All' }).click();
  await page.getByRole('button', { name: 'Start Analysis' }).click();
  await page.getByTestId('organize-before').getByText('Reading', { exact: true }).waitFor();
  // The folder's items load when it is shown open.
  await waitFor(
    async () =>
      (await page
        .getByTestId('organize-before')
        .getByText(/^Page \d$/)
        .count()) === 5,
    "the folder's items in the Before pane",
  );
  await screenshot(page, 'ai-organize-continue-light-en');
  await context.close();
  await chat.close();
});

test('more than 100 bookmarks go in two phases with batches of 50 and progress', async () => {
  const { space, ids } = await freshSpace('Two phases', 120);
  // The batches wait until the test has seen the first one under way.
  const batches = heldReplies((body) => {
    const found = idsIn(body).filter((id) => ids.includes(id));
    return JSON.stringify({ assignments: found.map((id) => ({ bookmarkId: id, folderPath: ids.indexOf(id) % 2 ? 'Tech/Web' : 'Misc' })) });
  });
  const chat = await useChat(async (body, index) => {
    if (index === 0)
      return JSON.stringify({
        structure: [
          { name: 'Tech', children: [{ name: 'Web', children: [] }] },
          { name: 'Misc', children: [] },
        ],
      });
    return batches.reply(body, index);
  });
  const { page, context } = await startAnalysis(space.id, 'dark');
  await page.getByTestId('organize-percent').filter({ hasText: '33%' }).waitFor();
  await screenshot(page, 'ai-organize-progress-dark-en');
  batches.release();
  await page.getByText('Will create').waitFor({ timeout: 30000 });
  assert.equal(chat.requests.length, 4, 'phase 1 and three batches');
  assert.deepEqual(
    chat.requests.slice(1).map((r) => idsIn(r.body).filter((id) => ids.includes(id)).length),
    [50, 50, 20],
  );
  assert.match(await page.getByTestId('organize-summary').innerText(), /Will create 3 new folders.*Will move 120 bookmarks/s);
  await page.getByRole('button', { name: 'Confirm Apply' }).click();
  await page.getByText(/^Created \d+ folders, moved 120 bookmarks$/).waitFor();
  const all = await items(space.id);
  const tech = all.find((b) => b.isFolder && b.title === 'Tech' && !b.parentId);
  const web = all.find((b) => b.isFolder && b.title === 'Web');
  assert.ok(tech && web && web.parentId === tech.id, 'Web sits inside Tech');
  assert.equal(all.filter((b) => b.parentId === web.id).length, 60);
  await context.close();
  await chat.close();
});

test('cancelling a two-phase run stops further batches and applies nothing', async () => {
  const { space, ids } = await freshSpace('Cancelled', 160);
  // The first batch stays unanswered until the cancel.
  const batches = heldReplies((body) =>
    JSON.stringify({
      assignments: idsIn(body)
        .filter((id) => ids.includes(id))
        .map((id) => ({ bookmarkId: id, folderPath: 'Later' })),
    }),
  );
  const chat = await useChat(async (body, index) => {
    if (index === 0) return JSON.stringify({ structure: [{ name: 'Later', children: [] }] });
    return batches.reply(body, index);
  });
  const { page, context } = await startAnalysis(space.id);
  await page.getByTestId('organize-percent').waitFor();
  await waitFor(() => chat.requests.length === 2, 'the first batch');
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await page.getByRole('button', { name: 'Start Analysis' }).waitFor();
  batches.release();
  // Time for a batch that would wrongly follow the released one to be sent.
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(chat.requests.length, 2, 'no batch was sent after the cancel');
  assert.equal(await page.getByText('Will create').count(), 0);
  assert.equal((await items(space.id)).filter((b) => b.isFolder).length, 0);
  await context.close();
  await chat.close();
});

test('a service that answers nonsense shows the error and changes nothing', async () => {
  const { space } = await freshSpace('Nonsense', 3);
  const chat = await useChat(() => 'I would rather not.');
  const { page, context } = await startAnalysis(space.id);
  // The cause is given, not just that it failed.
  await page
    .getByRole('alert')
    .getByText(/^Analysis failed: the AI service's reply was not in the expected format \(.*I would rather not/)
    .waitFor();
  await page.getByRole('button', { name: 'Start Analysis' }).waitFor();
  assert.equal((await items(space.id)).filter((b) => b.isFolder).length, 0);
  await context.close();
  await chat.close();
});

test('switching the space drops the choice made in the space before', async () => {
  const a = await freshSpace('Space A', 3);
  const b = await freshSpace('Space B', 2, 'Other');
  const chat = await useChat((body) => {
    const found = idsIn(body);
    return JSON.stringify({
      suggestedStructure: [{ name: 'Sorted', children: [], bookmarkIds: found }],
      bookmarkMoves: found.map((id) => ({ bookmarkId: id, targetPath: ['Sorted'] })),
    });
  });
  const { page, context } = await open(browser, app, '/ai/organize', { desktop: forwardTo(app), language: 'en', spaceId: a.space.id });
  await page.getByTestId('organize-picker').getByText('Page 0', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Select All' }).click();
  await page.getByText('Selected: 3 items').waitFor();
  await page.getByTestId('space-switcher').click();
  await page.getByRole('menuitem', { name: /Space B/ }).click();
  await page.getByTestId('organize-picker').getByText('Other 1', { exact: true }).waitFor();
  await page.getByText('Selected: 0 items').waitFor();
  assert.equal(await page.getByText('Selected: 3 items').count(), 0, 'nothing of space A stays chosen');
  assert.equal(await page.getByRole('button', { name: 'Start Analysis' }).isEnabled(), false);
  await page.getByRole('button', { name: 'Select All' }).click();
  await screenshot(page, 'ai-organize-picker-light-en');
  await page.getByRole('button', { name: 'Start Analysis' }).click();
  await page.getByRole('button', { name: 'Confirm Apply' }).click();
  await page.getByText('Created 1 folders, moved 2 bookmarks').waitFor();
  assert.deepEqual(idsIn(chat.requests[0].body).sort(), [...b.ids].sort(), "only space B's bookmarks went to the service");
  assert.equal((await items(a.space.id)).filter((x) => x.isFolder).length, 0, 'space A is untouched');
  await context.close();
  await chat.close();
});

test('leaving the page cancels the analysis under way', async () => {
  const { space } = await freshSpace('Left behind', 3);
  const slow = heldReplies(() => JSON.stringify({ suggestedStructure: [], bookmarkMoves: [] }));
  const chat = await useChat(slow.reply);
  const { page, context } = await startAnalysis(space.id);
  await page.getByRole('button', { name: 'Cancel', exact: true }).waitFor();
  await waitFor(() => chat.requests.length === 1, 'the analysis request');
  await page.getByRole('link', { name: 'Back' }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/ai/organize'));
  await waitFor(() => chat.requests[0].dropped, 'the service request to be dropped', 10000);
  slow.release();
  await context.close();
  await chat.close();
});
