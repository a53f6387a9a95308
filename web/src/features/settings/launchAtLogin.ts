import { isDesktop } from '@/platform/bridge';

// The commands' module is loaded on first use, and only in the window.
const loadCommands = () => import('@/api/system');

export async function getLaunchAtLogin(): Promise<boolean> {
  if (!isDesktop()) return false;
  try {
    const { isAutostartEnabled } = await loadCommands();
    return await isAutostartEnabled();
  } catch (error) {
    console.error('Failed to check autostart status:', error);
    return false;
  }
}

export async function setLaunchAtLogin(enabled: boolean): Promise<boolean> {
  if (!isDesktop()) return false;
  try {
    const { enableAutostart, disableAutostart } = await loadCommands();
    await (enabled ? enableAutostart() : disableAutostart());
    return true;
  } catch (error) {
    console.error(enabled ? 'Failed to enable autostart:' : 'Failed to disable autostart:', error);
    return false;
  }
}
