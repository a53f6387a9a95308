// The bookmark screen on a large space, in headless Chromium against the real
// app: for each size (default 100,000 and 1,000,000 bookmarks, in one folder
// per 50 bookmarks, made by bench_web_seed), the time from navigation to the
// main list painted and to the sidebar's folder tree shown, the time to open a
// folder from the sidebar, and the page's JS heap once both are shown
// (targets: list and folders <= 1 s with heap <= 50 MB at 100,000; <= 3 s at
// 1,000,000), and the Smart Organize page: the time from navigation to its
// picker's first row and its JS heap then (target at 100,000: <= 1 s, heap
// <= 100 MB). Baseline measured in the same run: what the sidebar used to
// wait for, GET /api/bookmarks/tree of the space fetched and parsed (and the
// folder list, GET /api/folders, beside it).
//
//   TV_APP_BIN=build/app/tessaravine_app TV_WEB_SEED_BIN=build/bench/bench_web_seed \
//     node bench/web/bookmark_screen.mjs [runs] [sizes, comma separated]
// Run it inside a private network namespace (it binds port 19528):
//   unshare -n bash -c 'ip link set lo up && TV_APP_BIN=... node bench/web/bookmark_screen.mjs'
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { startApp } from "../../web/e2e/support/app.mjs";
import { launchBrowser, openPage } from "../../web/e2e/support/browser.mjs";

const runs = Number(process.argv[2] ?? 3);
const sizes = (process.argv[3] ?? "100000,1000000").split(",").map(Number);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (bytes) => (bytes / 1024 / 1024).toFixed(1);

function seedBinary() {
  if (process.env.TV_WEB_SEED_BIN) return process.env.TV_WEB_SEED_BIN;
  const guess = resolve(dirname(process.env.TV_APP_BIN ?? "."), "../bench/bench_web_seed");
  if (!existsSync(guess)) throw new Error("TV_WEB_SEED_BIN names bench_web_seed (bench/web/seed.cpp)");
  return guess;
}

// Records, in the page, when the first list item, the first sidebar folder
// and the organisation picker's first row appear.
function watchMarks() {
  window.__marks = {};
  const check = () => {
    if (!window.__marks.list && document.querySelector('[data-testid="bookmark-item"]')) window.__marks.list = performance.now();
    if (!window.__marks.folders && document.querySelector('[data-testid="sidebar-folder"]')) window.__marks.folders = performance.now();
    if (!window.__marks.organize && document.querySelector('[data-testid="organize-picker"] input[type="checkbox"]')) window.__marks.organize = performance.now();
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true });
}

// A fresh page at `path` of the app, watched from its first byte.
async function openWatched(browser, app, path) {
  const opened = await openPage(browser, app, { path: "/favicon.png" });
  opened.page.setDefaultTimeout(120000);
  await opened.page.addInitScript(watchMarks);
  await opened.page.goto(`${app.baseUrl}${path}`);
  return opened;
}

async function timed(fn) {
  const start = performance.now();
  const value = await fn();
  return [performance.now() - start, value];
}

async function measure(browser, app, size) {
  const db = join(app.home, ".local/share/com.tessaravine.app/tessaravine.db");
  const [seedMs, seedOut] = await timed(async () => execFileSync(seedBinary(), [db, String(size)], { stdio: ["ignore", "pipe", "inherit"] }));
  const seeded = JSON.parse(seedOut.toString());
  console.log(`\n${size.toLocaleString("en")} bookmarks, ${seeded.folders.toLocaleString("en")} folders (seeded in ${(seedMs / 1000).toFixed(1)} s)`);
  const headers = { "X-API-Token": app.token };
  const get = async (path) => {
    const reply = await fetch(`${app.baseUrl}/api${path}`, { headers });
    const bytes = await reply.arrayBuffer();
    if (!reply.ok) throw new Error(`${path}: ${reply.status}`);
    // The tree of a million bookmarks is more text than one JavaScript string holds.
    if (bytes.byteLength < 256 * 1024 * 1024) JSON.parse(new TextDecoder().decode(bytes));
    return bytes.byteLength;
  };

  const list = [];
  const folders = [];
  const open = [];
  const heaps = [];
  const heapsAfterGc = [];
  for (let i = 0; i < runs; i++) {
    const { page, context } = await openWatched(browser, app, "/");
    await page.waitForFunction(() => window.__marks.list && window.__marks.folders, null, { polling: 50 });
    const marks = await page.evaluate(() => window.__marks);
    list.push(marks.list);
    folders.push(marks.folders);
    // Let the loads that follow the first paint settle, then read the heap.
    await page.waitForTimeout(1500);
    const cdp = await context.newCDPSession(page);
    heaps.push((await cdp.send("Runtime.getHeapUsage")).usedSize);
    await cdp.send("HeapProfiler.collectGarbage");
    heapsAfterGc.push((await cdp.send("Runtime.getHeapUsage")).usedSize);
    // Opening a top-level folder from the sidebar: its items painted.
    const row = page.locator('[data-testid="sidebar-folder"]').first();
    const id = await row.getAttribute("data-id");
    const opened = await page.evaluate(async (folderId) => {
      const first = () => document.querySelector('[data-testid="bookmark-item"]')?.textContent ?? null;
      const before = first();
      const start = performance.now();
      document.querySelector(`[data-testid="sidebar-folder"][data-id="${folderId}"]`).click();
      await new Promise((done) => {
        const check = () => {
          const now = first();
          if (now !== null && now !== before) done();
          else requestAnimationFrame(check);
        };
        check();
      });
      return performance.now() - start;
    }, id);
    open.push(opened);
    await context.close();
  }

  // The Smart Organize page: its picker's first row, then its heap.
  const organize = [];
  const organizeHeaps = [];
  for (let i = 0; i < runs; i++) {
    const { page, context } = await openWatched(browser, app, "/ai/organize");
    await page.waitForFunction(() => window.__marks.organize, null, { polling: 50 });
    organize.push(await page.evaluate(() => window.__marks.organize));
    await page.waitForTimeout(1500);
    const cdp = await context.newCDPSession(page);
    organizeHeaps.push((await cdp.send("Runtime.getHeapUsage")).usedSize);
    await context.close();
  }

  // The routes alone, best of three each, once the pages' last loads are done.
  await new Promise((r) => setTimeout(r, 3000));
  const best = async (path, times = 3) => {
    let out = [Infinity, 0];
    for (let i = 0; i < times; i++) {
      const t = await timed(() => get(path));
      if (t[0] < out[0]) out = t;
    }
    return out;
  };
  const [folderListMs, folderListBytes] = await best(`/folders?space_id=${seeded.spaceId}`);
  const [rootMs] = await best(`/folders/root/children?space_id=${seeded.spaceId}`);
  const [tagsMs] = await best(`/bookmarks/tags?space_id=${seeded.spaceId}`);
  const [statsMs] = await best(`/bookmarks/stats?space_id=${seeded.spaceId}`);
  const [treeMs, treeBytes] = await best(`/bookmarks/tree?space_id=${seeded.spaceId}`, 1);
  const target = size <= 100000 ? 1000 : 3000;
  const ok = (ms) => (ms <= target ? "ok" : "OVER");
  const l = median(list);
  const f = median(folders);
  console.log(`main list painted, median of ${runs}:      ${l.toFixed(0)} ms (target <= ${target} ms) ${ok(l)}`);
  console.log(`sidebar folder tree shown, median of ${runs}: ${f.toFixed(0)} ms (target <= ${target} ms) ${ok(f)}`);
  console.log(`open a folder from the sidebar, median:   ${median(open).toFixed(0)} ms`);
  const heap = median(heaps);
  const heapTarget = size <= 100000 ? ` (target <= 50 MB) ${heap <= 50 * 1024 * 1024 ? "ok" : "OVER"}` : "";
  console.log(`JS heap once shown: ${mb(heap)} MB${heapTarget}; after a collection ${mb(median(heapsAfterGc))} MB`);
  const o = median(organize);
  const oHeap = median(organizeHeaps);
  const organizeOk = size <= 100000 ? ` (target <= 1000 ms, heap <= 100 MB) ${o <= 1000 && oHeap <= 100 * 1024 * 1024 ? "ok" : "OVER"}` : "";
  console.log(`Smart Organize picker shown, median of ${runs}: ${o.toFixed(0)} ms, JS heap ${mb(oHeap)} MB${organizeOk}`);
  console.log(`GET /api/folders: ${folderListMs.toFixed(0)} ms, ${mb(folderListBytes)} MB`);
  console.log(`beside it: top-level items ${rootMs.toFixed(0)} ms, tags ${tagsMs.toFixed(0)} ms, counts ${statsMs.toFixed(0)} ms`);
  console.log(`baseline GET /api/bookmarks/tree: ${treeMs.toFixed(0)} ms, ${mb(treeBytes)} MB; ratio folders shown / tree fetched ${(f / treeMs).toFixed(2)}`);
}

const browser = await launchBrowser();
try {
  for (const size of sizes) {
    // One app and database per size.
    const app = await startApp();
    try {
      await measure(browser, app, size);
    } finally {
      await app.stop();
    }
  }
} finally {
  await browser.close();
}
