// Size of the built interface and the time to its first paint.
import { readdirSync, readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';

export const DIST = new URL('../../dist/', import.meta.url).pathname;

// Gzip bytes of the built scripts and styles, each file compressed alone.
export function distGzipBytes(dist = DIST) {
  const assets = join(dist, 'assets');
  let total = 0;
  for (const name of readdirSync(assets)) {
    if (!/\.(js|css)$/.test(name)) continue;
    total += gzipSync(readFileSync(join(assets, name)), { level: 9 }).length;
  }
  return total;
}

// Milliseconds from the start of navigation to the first contentful paint.
export async function firstPaintMs(page, url, selector) {
  await page.goto(url);
  await page.locator(selector).first().waitFor();
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const done = (entries) => {
          const fcp = entries.find((e) => e.name === 'first-contentful-paint');
          if (fcp) resolve(fcp.startTime);
        };
        done(performance.getEntriesByType('paint'));
        new PerformanceObserver((list) => done(list.getEntries())).observe({ type: 'paint', buffered: true });
      }),
  );
}
