import { useEffect, useState } from 'react';
import { getAllTags } from '@/api';
import type { TagWithCount } from '@/api/types';

// The tags of the current space, loaded when shown and again when the space
// changes; a failed load leaves the list empty, and a reply for an earlier
// space is dropped. The last space's tags stay shown while the next load.
export function useSpaceTags(spaceId: string | null) {
  const [loaded, setLoaded] = useState<{ spaceId: string; tags: TagWithCount[] } | null>(null);
  useEffect(() => {
    if (!spaceId) return;
    let live = true;
    getAllTags(spaceId).then(
      (tags) => live && setLoaded({ spaceId, tags }),
      (err) => {
        console.error('Failed to load tags:', err);
        if (live) setLoaded({ spaceId, tags: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [spaceId]);
  return { tags: loaded?.tags ?? [], loading: spaceId !== null && loaded?.spaceId !== spaceId };
}
