// Web interface figures: gzip size of the built scripts and styles (target
// at most 400 KB) and the time from navigation to the shell's first paint in
// headless Chromium (target at most 1 s), with the ratio to a baseline
// measured in the same run: a one-line page served as a data: URL.
//
//   TV_APP_BIN=build/app/tessaravine_app node bench/web/first_paint.mjs [runs]
// Run it inside a private network namespace (it binds port 19528):
//   unshare -n bash -c 'ip link set lo up && TV_APP_BIN=... node bench/web/first_paint.mjs'
import { startApp } from "../../web/e2e/support/app.mjs";
import { launchBrowser, openPage } from "../../web/e2e/support/browser.mjs";
import { distGzipBytes, firstPaintMs } from "../../web/e2e/support/figures.mjs";

const runs = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await startApp();
const browser = await launchBrowser();
try {
  const shell = [];
  const baseline = [];
  for (let i = 0; i < runs; i++) {
    const a = await openPage(browser, app, { path: "/favicon.png" });
    shell.push(await firstPaintMs(a.page, `${app.baseUrl}/`, "header"));
    await a.context.close();
    const b = await openPage(browser, app, { path: "/favicon.png" });
    baseline.push(await firstPaintMs(b.page, "data:text/html,<h1>Tessaravine</h1>", "h1"));
    await b.context.close();
  }
  const bytes = distGzipBytes();
  const fp = median(shell);
  const base = median(baseline);
  console.log(`dist gzip (scripts + styles): ${(bytes / 1024).toFixed(1)} KB (target <= 400 KB) ${bytes <= 400 * 1024 ? "ok" : "OVER"}`);
  console.log(`first paint of the shell, median of ${runs}: ${fp.toFixed(0)} ms (target <= 1000 ms) ${fp <= 1000 ? "ok" : "OVER"}`);
  console.log(`baseline (one-line page) first paint: ${base.toFixed(0)} ms; ratio ${(fp / base).toFixed(2)}`);
} finally {
  await browser.close();
  await app.stop();
}
