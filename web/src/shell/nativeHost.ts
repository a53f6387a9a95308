import { listen, type Unlisten } from '@/platform/bridge';

export interface NativeHostEvent {
  type?: string;
  [key: string]: unknown;
}

// The browser host's notices, relayed by the desktop app. Only the desktop
// window has them; in a browser this fails and the caller ignores it.
export function listenNativeHostEvent(callback: (payload: NativeHostEvent) => void): Promise<Unlisten> {
  return listen<NativeHostEvent>('native-host-event', (event) => callback(event.payload));
}
