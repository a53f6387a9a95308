import { useEffect } from 'react';
import { getSpaces } from '@/api';
import { useSpaceStore } from '@/stores/space';

/** The spaces of the store; loaded here when no switcher has loaded them yet (a page opened directly). */
export function useSpaceList() {
  const spaces = useSpaceStore((s) => s.spaces);
  const empty = spaces.length === 0;
  useEffect(() => {
    if (!empty) return;
    let live = true;
    getSpaces()
      .then((list) => live && useSpaceStore.getState().spaces.length === 0 && useSpaceStore.getState().setSpaces(list))
      .catch((error) => console.error('Failed to load spaces:', error));
    return () => {
      live = false;
    };
  }, [empty]);
  return spaces;
}
