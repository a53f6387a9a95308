import { invoke } from '@/platform/bridge';

// Launch at login; the bindings load on first use.
export async function isAutostartEnabled(): Promise<boolean> {
  return (await import('./autostart')).isEnabled();
}

export async function enableAutostart(): Promise<void> {
  return (await import('./autostart')).enable();
}

export async function disableAutostart(): Promise<void> {
  return (await import('./autostart')).disable();
}

// Shared by the update dialog and the backup pages.
export function restartApp(): Promise<void> {
  return invoke<void>('plugin:process|restart');
}
