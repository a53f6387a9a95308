import { useEffect, useState, type RefObject } from 'react';

export interface WindowRange {
  start: number;
  end: number;
}

// Rows of a fixed height inside a scrolling element: only those near the viewport are built,
// so a list of tens of thousands of items costs the same as a screenful.
export function useWindowedRange(ref: RefObject<HTMLElement | null>, rowCount: number, rowHeight: number, offsetTop = 0, overscan = 8): WindowRange {
  const [view, setView] = useState({ top: 0, height: 800 });

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    el.addEventListener('scroll', onScroll, { passive: true });
    const ro = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(onScroll) : null;
    ro?.observe(el);
    return () => {
      el.removeEventListener('scroll', onScroll);
      ro?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [ref]);

  return windowFor(view.top - offsetTop, view.height, rowCount, rowHeight, overscan);
}

export function windowFor(scrollTop: number, viewHeight: number, rowCount: number, rowHeight: number, overscan: number): WindowRange {
  if (rowCount === 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const visible = Math.ceil(Math.max(viewHeight, rowHeight) / rowHeight);
  const start = Math.max(0, Math.min(rowCount - 1, first) - overscan);
  const end = Math.min(rowCount, first + visible + overscan);
  return { start, end };
}
