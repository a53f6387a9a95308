// The bookmark screen on large collections, in headless Chromium against the
// real app, each time measured inside the page from the user's input to the
// next frame after the result shows (the driver's polling adds nothing):
//   - opening a folder of 5,000 bookmarks from the sidebar (target < 1000 ms);
//   - scrolling the tag view of 20,000 bookmarks: the longest task (target <= 200 ms);
//   - the search palette over 100,000 bookmarks: results after its 300 ms
//     debounce (target < 300 ms).
// Baselines measured in the same run: the folder's items and the search
// fetched by the page alone, and the longest task of the same scroll over a
// folder of 50.
//
//   TV_APP_BIN=build/app/tessaravine_app TV_SEED_BIN=build/tests/tv_e2e_seed \
//     node bench/web/large_collections.mjs [runs]
// Run it inside a private network namespace (it binds port 19528):
//   unshare -n bash -c 'ip link set lo up && TV_APP_BIN=... node bench/web/large_collections.mjs'
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { startApp } from "../../web/e2e/support/app.mjs";
import { launchBrowser, openPage } from "../../web/e2e/support/browser.mjs";

const runs = Number(process.argv[2] ?? 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const PALETTE_DEBOUNCE_MS = 300;

function seedBinary() {
  if (process.env.TV_SEED_BIN) return process.env.TV_SEED_BIN;
  const guess = resolve(dirname(process.env.TV_APP_BIN ?? "."), "../tests/tv_e2e_seed");
  if (!existsSync(guess)) throw new Error("TV_SEED_BIN names the seeding tool (tests/tools/e2e_seed.cpp)");
  return guess;
}

// Fills the app's database: count, then flags (--folder, --tag, --prefix).
function seed(app, count, ...flags) {
  const db = join(app.home, ".local/share/com.tessaravine.app/tessaravine.db");
  const out = execFileSync(seedBinary(), [db, String(count), ...flags], { stdio: ["ignore", "pipe", "inherit"] });
  return JSON.parse(out.toString());
}

// Milliseconds in the page from the last click or input event to the next
// frame after an element with the test id and text appears.
async function timeToShow(page, act, testId, text, since = "click") {
  await page.evaluate((kind) => {
    window.__lastEvent = 0;
    window.__eventKind = kind;
    if (!window.__eventHook) {
      window.__eventHook = true;
      for (const k of ["click", "input"]) {
        document.addEventListener(k, () => {
          if (window.__eventKind === k) window.__lastEvent = performance.now();
        }, true);
      }
    }
  }, since);
  const shown = page.evaluate(
    ([testId, text]) =>
      new Promise((done) => {
        const present = () => [...document.querySelectorAll(`[data-testid="${testId}"]`)].some((el) => el.textContent.includes(text));
        const frame = () => requestAnimationFrame(() => done(performance.now()));
        if (present()) return frame();
        const observer = new MutationObserver(() => {
          if (!present()) return;
          observer.disconnect();
          frame();
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      }),
    [testId, text],
  );
  await act();
  const end = await shown;
  return end - (await page.evaluate(() => window.__lastEvent));
}

// Milliseconds of one API request fetched and parsed by the page itself.
function fetchInPage(page, path) {
  return page.evaluate(async (path) => {
    const start = performance.now();
    const reply = await fetch(`/api${path}`, { headers: { "X-API-Token": window.__TESSARAVINE_API_TOKEN__ } });
    await reply.json();
    return performance.now() - start;
  }, path);
}

// The longest task while the list is scrolled by the wheel and then jumped
// through, in the view the sidebar entry opens.
async function longestScrollTask(page, sidebarEntry) {
  await sidebarEntry.click();
  await page.getByTestId("bookmark-item").first().waitFor();
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push(e.duration);
    }).observe({ type: "longtask" });
  });
  const list = page.getByTestId("bookmark-list");
  await list.hover();
  for (let i = 0; i < 40; i++) {
    await page.mouse.wheel(0, 1500);
    await page.waitForTimeout(16);
  }
  for (const f of [0.25, 0.5, 0.75, 1]) {
    await list.evaluate((el, f) => el.scrollTo(0, el.scrollHeight * f), f);
    await page.waitForTimeout(50);
  }
  await page.waitForTimeout(200);
  return Math.max(0, ...(await page.evaluate(() => window.__longTasks)));
}

const verdict = (ok) => (ok ? "ok" : "OVER");

const app = await startApp();
const browser = await launchBrowser();
try {
  const { spaceId, folderId } = seed(app, 5000, "--folder", "Big", "--tag", "bulk", "--prefix", "Big");
  seed(app, 15000, "--folder", "Loose", "--tag", "bulk", "--prefix", "Loose");
  seed(app, 50, "--folder", "Small", "--prefix", "Small");
  const settings = JSON.stringify({ state: { hasCompletedOnboarding: true, language: "en" }, version: 0 });
  const { page, context } = await openPage(browser, app, { storage: { "tessaravine-settings": settings } });
  page.setDefaultTimeout(60000);
  const folderRow = (title) => page.getByTestId("sidebar-folder").filter({ hasText: title });
  await folderRow("Big").waitFor();

  const openings = [];
  const folderFetches = [];
  for (let i = 0; i < runs; i++) {
    await page.getByTestId("sidebar-all-bookmarks").click();
    await page.getByTestId("bookmark-item").first().waitFor();
    await page.waitForTimeout(300);
    openings.push(await timeToShow(page, () => folderRow("Big").click(), "bookmark-item", "Big 0"));
    folderFetches.push(await fetchInPage(page, `/folders/${folderId}/children?space_id=${spaceId}`));
  }
  const open = median(openings);
  const openBase = median(folderFetches);
  console.log(`open a folder of 5,000, median of ${runs}: ${open.toFixed(0)} ms (target < 1000 ms) ${verdict(open < 1000)}`);
  console.log(`  baseline: its items fetched by the page ${openBase.toFixed(0)} ms; ratio ${(open / openBase).toFixed(2)}`);

  const worst = await longestScrollTask(page, page.getByTestId("sidebar-tag").filter({ hasText: "bulk" }));
  const worstBase = await longestScrollTask(page, folderRow("Small"));
  console.log(`scroll the tag view of 20,000: longest task ${worst.toFixed(0)} ms (target <= 200 ms) ${verdict(worst <= 200)}`);
  console.log(`  baseline: the same scroll over a folder of 50, longest task ${worstBase.toFixed(0)} ms`);

  seed(app, 80000, "--folder", "Mass", "--prefix", "Mass");
  // The rows were just written by another process: one search reads them in
  // first, as the app's own reads would have in daily use.
  await fetchInPage(page, `/bookmarks/search?spaceId=${spaceId}&query=no+such+words&includeFolders=true&limit=20`);
  const box = page.getByRole("combobox");
  const searches = [];
  const searchFetches = [];
  for (const n of ["7777", "31415", "52718"]) {
    await box.fill("");
    await box.click();
    const ms = await timeToShow(page, () => box.pressSequentially(`Mass ${n}`), "search-result", `Mass ${n}`, "input");
    searches.push(ms - PALETTE_DEBOUNCE_MS);
    searchFetches.push(await fetchInPage(page, `/bookmarks/search?spaceId=${spaceId}&query=Mass+${n}&includeFolders=true&limit=20`));
  }
  const search = median(searches);
  const searchBase = median(searchFetches);
  console.log(`palette over 100,000: results ${search.toFixed(0)} ms after the debounce (target < 300 ms) ${verdict(search < 300)}`);
  console.log(`  baseline: the same search fetched by the page ${searchBase.toFixed(0)} ms; ratio ${(search / searchBase).toFixed(2)}`);
  await context.close();
} finally {
  await browser.close();
  await app.stop();
}
