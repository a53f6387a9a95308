import { invoke } from '@/platform/bridge';

// Loaded on first use, in the window only: launch at login.
export function isEnabled(): Promise<boolean> {
  return invoke<boolean>('plugin:autostart|is_enabled');
}

export function enable(): Promise<void> {
  return invoke<void>('plugin:autostart|enable');
}

export function disable(): Promise<void> {
  return invoke<void>('plugin:autostart|disable');
}
