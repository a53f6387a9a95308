import { useCallback, useRef } from 'react';

// Numbers each start of a load; a reply applies only while its number is still the newest,
// so a slow reply for an earlier view never overwrites the current one.
export function useLoadSequence() {
  const seq = useRef(0);
  return useCallback(() => {
    const mine = ++seq.current;
    return () => mine === seq.current;
  }, []);
}
