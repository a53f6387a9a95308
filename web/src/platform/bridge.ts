// The desktop window's command bridge. The window's shim defines
// window.__TESSARAVINE__ before the page's scripts run; nothing else of the
// window is used, so tests can inject a stand-in.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface TessaravineBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (event: BridgeEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __TESSARAVINE__?: TessaravineBridge;
    __TESSARAVINE_API_TOKEN__?: string;
  }
}

function bridge(): TessaravineBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TESSARAVINE__;
}

export function isDesktop(): boolean {
  return bridge() !== undefined;
}

// Rejects with the command's error value as sent (for the application's own
// commands the plain {code, message} record, not an Error).
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(`Command ${cmd} is only available in the desktop app`));
  return b.invoke(cmd, args) as Promise<T>;
}

export async function listen<T>(name: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) throw new Error(`Event ${name} is only available in the desktop app`);
  return b.listen(name, handler as (event: BridgeEvent) => void);
}

let nextChannel = 1;

// A stream of messages from one command to the page. It travels in the
// command's arguments as its event name "__CHANNEL__:<n>"; the application
// emits each message as an event of that name, the message as payload.
export class Channel<T> {
  readonly id: string;
  private unlisten: Unlisten | null = null;

  constructor(private readonly onMessage: (message: T) => void) {
    this.id = `__CHANNEL__:${nextChannel++}`;
  }

  async open(): Promise<void> {
    this.unlisten = await listen<T>(this.id, (e) => this.onMessage(e.payload));
  }

  close(): void {
    this.unlisten?.();
    this.unlisten = null;
  }

  toJSON(): string {
    return this.id;
  }
}

// The message of a failure: an Error's own message, or the message of a
// command's {code, message} record (so an updater failure such as a folder
// that cannot be written reaches the user), else the fallback; failures
// reported as plain text give the fallback.
export function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return fallback;
}
