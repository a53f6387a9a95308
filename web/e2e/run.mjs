// Runs every end-to-end file (or those named) with node's test runner.
import { readdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';

const files = process.argv.slice(2).length
  ? process.argv.slice(2)
  : readdirSync(new URL('.', import.meta.url))
      .filter((f) => f.endsWith('.spec.mjs'))
      .map((f) => `e2e/${f}`);
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], { stdio: 'inherit' });
process.exit(result.status ?? 1);
