import { disableAutostart, enableAutostart, isAutostartEnabled } from '@/api/system';
import { isDesktop } from '@/platform/bridge';

// In a browser both answer false without loading the window's bindings.

export async function getLaunchAtLogin(): Promise<boolean> {
  if (!isDesktop()) return false;
  try {
    return await isAutostartEnabled();
  } catch (error) {
    console.error('Failed to check autostart status:', error);
    return false;
  }
}

export async function setLaunchAtLogin(enabled: boolean): Promise<boolean> {
  if (!isDesktop()) return false;
  try {
    await (enabled ? enableAutostart() : disableAutostart());
    return true;
  } catch (error) {
    console.error(enabled ? 'Failed to enable autostart:' : 'Failed to disable autostart:', error);
    return false;
  }
}
