// Starts the real app with no display, its own HOME and XDG folders, and
// waits until its HTTP server answers. One app per test file. The tests talk
// only to the app they started: with another program on the app's fixed
// ports (the user's own app, say) they fail at once with "port taken".
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, openSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const API_PORT = 19528;
export const BASE_URL = `http://127.0.0.1:${API_PORT}`;
const FIXED_PORTS = [19527, API_PORT];
// Where screenshots and other files a test leaves for a person go: the build
// folder under CTest, never the source tree.
export const ARTIFACTS = process.env.TV_E2E_ARTIFACTS || join(tmpdir(), 'tessaravine-e2e-artifacts');

// The inodes of the TCP sockets listening on `port`, from the kernel's
// tables as process `pid` sees them; nothing is sent to the port.
function listeningSockets(port, pid = 'self') {
  const inodes = [];
  for (const table of ['tcp', 'tcp6']) {
    let text = '';
    try {
      text = readFileSync(`/proc/${pid}/net/${table}`, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length < 10 || fields[3] !== '0A') continue;
      const local = fields[1];
      if (parseInt(local.slice(local.lastIndexOf(':') + 1), 16) === port) inodes.push(fields[9]);
    }
  }
  return inodes;
}

// Whether the process `pid` itself listens on `port`.
function listensOn(pid, port) {
  const inodes = listeningSockets(port, pid);
  if (inodes.length === 0) return false;
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    let target = '';
    try {
      target = readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;
    }
    if (inodes.some((inode) => target === `socket:[${inode}]`)) return true;
  }
  return false;
}

function portTakenError(port) {
  return new Error(
    `port taken: something else listens on 127.0.0.1:${port}. These tests start the app on its fixed ports ` +
      `19527 and 19528 and talk only to the app they started; stop the program holding the port ` +
      `(a running Tessaravine?) or run the tests in a network namespace of their own (unshare -n).`,
  );
}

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

// commandBridge: also serve the commands on a Unix socket (app.bridge, a
// BridgeClient), as the desktop window would answer them.
export async function startApp({ env = {}, commandBridge = false } = {}) {
  const binary = process.env.TV_APP_BIN;
  if (!binary) throw new Error('TV_APP_BIN names the app binary to test');
  const taken = FIXED_PORTS.find((port) => listeningSockets(port).length > 0);
  if (taken !== undefined) throw portTakenError(taken);
  const home = mkdtempSync(join(tmpdir(), 'tv-e2e-'));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const logPath = join(home, 'app.log');
  const log = openSync(logPath, 'a');
  const socketPath = join(home, 'bridge.sock');
  if (commandBridge) env = { TESSARAVINE_TEST_BRIDGE: socketPath, ...env };
  const childEnv = { ...process.env, ...dirs, LANGUAGE: 'en_US', ...env };
  delete childEnv.DISPLAY;
  delete childEnv.WAYLAND_DISPLAY;
  const child = spawn(binary, [], { env: childEnv, stdio: ['ignore', log, log] });
  let exited = null;
  child.on('exit', (code, signal) => (exited = { code, signal }));
  try {
    await waitFor(async () => {
      if (exited) throw new Error(`the app exited early: ${JSON.stringify(exited)}\n${readFileSync(logPath, 'utf8')}`);
      return listensOn(child.pid, API_PORT);
    }, "the app's HTTP server").catch((error) => {
      throw listeningSockets(API_PORT).length > 0 && !exited ? portTakenError(API_PORT) : error;
    });
    await waitFor(async () => (await fetch(`${BASE_URL}/`)).ok, "the app's HTTP server to answer");
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  let bridge = null;
  if (commandBridge) {
    await waitFor(() => existsSync(socketPath), 'the command bridge');
    bridge = new BridgeClient(socketPath);
    await bridge.connect();
  }
  const index = await (await fetch(`${BASE_URL}/`)).text();
  const token = /__TESSARAVINE_API_TOKEN__ = "([^"]+)"/.exec(index)?.[1] ?? '';
  return {
    baseUrl: BASE_URL,
    token,
    home,
    bridge,
    log: () => readFileSync(logPath, 'utf8'),
    async stop() {
      bridge?.close();
      if (!exited) {
        child.kill('SIGTERM');
        await waitFor(() => exited !== null, 'the app to end', 10000).catch(() => child.kill('SIGKILL'));
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export { waitFor };

// A line-JSON client of the app's command bridge: command calls ({ok, value},
// exactly what the page's invoke resolves or rejects with), answers for the
// next file and folder dialogs, and the events the app emits.
export class BridgeClient {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
  }

  connect() {
    return new Promise((resolve, reject) => {
      this.socket = connect(this.socketPath, resolve);
      this.socket.once('error', reject);
      let buffer = '';
      this.socket.on('data', (chunk) => {
        buffer += chunk.toString('utf8');
        for (let nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
          const line = buffer.slice(0, nl);
          buffer = buffer.slice(nl + 1);
          if (line.trim()) this.receive(JSON.parse(line));
        }
      });
    });
  }

  receive(message) {
    if ('event' in message && !('id' in message)) {
      for (const listener of this.listeners) listener(message);
      return;
    }
    this.pending.get(message.id)?.(message);
    this.pending.delete(message.id);
  }

  send(message) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.socket.write(JSON.stringify({ id, ...message }) + '\n');
    });
  }

  call(cmd, args = {}) {
    return this.send({ cmd, args });
  }

  queueDialogs(answers) {
    return this.send({ dialogs: answers });
  }

  onEvent(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  close() {
    this.socket?.destroy();
  }
}

// A request to the app's HTTP API with its token; the parsed reply.
export async function api(app, method, route, body) {
  const res = await fetch(`${app.baseUrl}/api${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', 'X-API-Token': app.token },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (res.status === 204) return null;
  const value = await res.json();
  if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${JSON.stringify(value)}`);
  return value;
}
