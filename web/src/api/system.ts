import { invoke } from "@/platform/bridge";

// The framework services' commands the interface uses.

export function isAutostartEnabled(): Promise<boolean> {
  return invoke<boolean>("plugin:autostart|is_enabled");
}

export function enableAutostart(): Promise<void> {
  return invoke<void>("plugin:autostart|enable");
}

export function disableAutostart(): Promise<void> {
  return invoke<void>("plugin:autostart|disable");
}

// Shared by the update dialog and the backup pages.
export function restartApp(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}
