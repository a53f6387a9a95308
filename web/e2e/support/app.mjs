// Starts the real desktop application without a display, in its own
// temporary HOME/XDG folders, with the command bridge on a Unix socket.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const HTTP_PORT = 19528;

function waitFor(check, timeoutMs, what) {
  const until = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const tick = async () => {
      if (await check()) return resolve();
      if (Date.now() > until) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, 50);
    };
    tick();
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.once('connect', () => (s.destroy(), resolve(true)));
    s.once('error', () => resolve(false));
  });
}

/** A line-JSON client of the command bridge: calls, dialog answers and the events it hears. */
export class BridgeClient {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.nextId = 1;
    this.pending = new Map();
    this.events = [];
    this.listeners = new Set();
  }

  connect() {
    return new Promise((resolve, reject) => {
      this.socket = net.connect(this.socketPath, resolve);
      this.socket.once('error', reject);
      let buffer = '';
      this.socket.on('data', (chunk) => {
        buffer += chunk.toString('utf8');
        let nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
          const line = buffer.slice(0, nl);
          buffer = buffer.slice(nl + 1);
          if (line.trim()) this.receive(JSON.parse(line));
        }
      });
    });
  }

  receive(message) {
    if ('event' in message && !('id' in message)) {
      this.events.push(message);
      for (const l of this.listeners) l(message);
      return;
    }
    const waiter = this.pending.get(message.id);
    if (!waiter) return;
    this.pending.delete(message.id);
    waiter(message);
  }

  send(message) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.socket.write(JSON.stringify({ id, ...message }) + '\n');
    });
  }

  /** Resolves with {ok, value}, exactly what the page's invoke would give. */
  call(cmd, args = {}) {
    return this.send({ cmd, args });
  }

  async ok(cmd, args = {}) {
    const reply = await this.call(cmd, args);
    if (!reply.ok) throw new Error(`${cmd} failed: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  /** Answers for the next file and folder dialogs: a path, or null for cancel. */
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

export async function startApp({ language = 'en_US' } = {}) {
  const bin = process.env.TV_APP_BIN;
  if (!bin) throw new Error('TV_APP_BIN names the application to test');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-e2e-'));
  for (const dir of ['home/.local/share', 'home/.config', 'runtime']) fs.mkdirSync(path.join(root, dir), { recursive: true });
  fs.chmodSync(path.join(root, 'runtime'), 0o700);
  const socketPath = path.join(root, 'bridge.sock');
  const env = {
    PATH: process.env.PATH,
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'home/.local/share'),
    XDG_CONFIG_HOME: path.join(root, 'home/.config'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
    LANGUAGE: language,
    TESSARAVINE_TEST_BRIDGE: socketPath,
  };
  const child = spawn(bin, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    await waitFor(() => portOpen(HTTP_PORT), 20000, 'the HTTP port');
    await waitFor(() => fs.existsSync(socketPath), 20000, 'the command bridge');
  } catch (error) {
    child.kill('SIGKILL');
    throw new Error(`${error.message}\n${log}`);
  }
  const bridge = new BridgeClient(socketPath);
  await bridge.connect();
  return {
    root,
    dataDir: path.join(root, 'home/.local/share/com.tessaravine.app'),
    baseUrl: `http://127.0.0.1:${HTTP_PORT}`,
    bridge,
    log: () => log,
    async stop() {
      bridge.close();
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

/** The API token the served page carries, for requests of the test itself. */
export async function apiToken(baseUrl) {
  const html = await (await fetch(baseUrl + '/')).text();
  const match = html.match(/__TESSARAVINE_API_TOKEN__\s*=\s*"([0-9a-f]{64})"/);
  if (!match) throw new Error('no token in the served page');
  return match[1];
}

export async function api(app, method, route, body) {
  app.token ??= await apiToken(app.baseUrl);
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
