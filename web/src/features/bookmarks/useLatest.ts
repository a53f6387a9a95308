import { useCallback, useEffect, useRef, useState } from 'react'

// Numbers each start of a load; a reply applies only while its number is still the newest,
// so a slow reply for an earlier view never overwrites the current one.
export function useLoadSequence() {
  const seq = useRef(0)
  return useCallback(() => {
    const mine = ++seq.current
    return () => mine === seq.current
  }, [])
}

// A list of the current space, loaded when shown and again when the space changes;
// a failed load leaves it empty, and a reply for an earlier space is dropped.
export function useSpaceList<T>(spaceId: string | null, load: (spaceId: string) => Promise<T[]>, what: string) {
  const [list, setList] = useState<T[]>([])
  const [loading, setLoading] = useState(false)
  const next = useLoadSequence()
  useEffect(() => {
    if (!spaceId) return
    const current = next()
    setLoading(true)
    load(spaceId)
      .then((r) => current() && setList(r))
      .catch((err) => {
        console.error(`Failed to load ${what}:`, err)
        if (current()) setList([])
      })
      .finally(() => current() && setLoading(false))
  }, [spaceId, next]) // eslint-disable-line react-hooks/exhaustive-deps
  return { list, loading }
}
