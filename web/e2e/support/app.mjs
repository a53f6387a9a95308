// Starts the real app with no display, its own HOME and XDG folders, and
// waits until its HTTP server answers. One app per test file.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, openSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const API_PORT = 19528;
export const BASE_URL = `http://127.0.0.1:${API_PORT}`;

async function waitFor(check, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await check()) return;
    } catch {
      // not yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function startApp({ env = {} } = {}) {
  const binary = process.env.TV_APP_BIN;
  if (!binary) throw new Error("TV_APP_BIN names the app binary to test");
  const home = mkdtempSync(join(tmpdir(), "tv-e2e-"));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const logPath = join(home, "app.log");
  const log = openSync(logPath, "a");
  const childEnv = { ...process.env, ...dirs, LANGUAGE: "en_US", ...env };
  delete childEnv.DISPLAY;
  delete childEnv.WAYLAND_DISPLAY;
  const child = spawn(binary, [], { env: childEnv, stdio: ["ignore", log, log] });
  let exited = null;
  child.on("exit", (code, signal) => (exited = { code, signal }));
  try {
    await waitFor(async () => {
      if (exited) throw new Error(`the app exited early: ${JSON.stringify(exited)}\n${readFileSync(logPath, "utf8")}`);
      return (await fetch(`${BASE_URL}/`)).ok;
    }, "the app's HTTP server");
  } catch (error) {
    child.kill("SIGKILL");
    throw error;
  }
  const index = await (await fetch(`${BASE_URL}/`)).text();
  const token = /__TESSARAVINE_API_TOKEN__ = "([^"]+)"/.exec(index)?.[1] ?? "";
  return {
    baseUrl: BASE_URL,
    token,
    home,
    log: () => readFileSync(logPath, "utf8"),
    async stop() {
      if (!exited) {
        child.kill("SIGTERM");
        await waitFor(() => exited !== null, "the app to end", 10000).catch(() => child.kill("SIGKILL"));
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export { waitFor };
