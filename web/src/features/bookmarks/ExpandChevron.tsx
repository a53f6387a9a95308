import { ChevronRight } from 'lucide-react';
import type { SyntheticEvent } from 'react';
import { mergeClassNames } from '@/platform/classNames';

// Keeps a press on the chevron from reaching the row: a menu item chooses on
// pointer-up or click when it saw no pointer-down of its own.
const stop = (e: SyntheticEvent) => {
  e.preventDefault();
  e.stopPropagation();
};

// The chevron that opens and closes a folder's sub-folders without choosing the
// folder; an empty space of the same width when there is nothing to open.
export function ExpandChevron({ show, open, label, onToggle }: { show: boolean; open: boolean; label: string; onToggle: () => void }) {
  if (!show) return <span className="w-[18px] shrink-0" />;
  return (
    <span
      role="button"
      tabIndex={-1}
      aria-expanded={open}
      aria-label={label}
      data-testid="folder-chevron"
      onPointerDown={stop}
      onPointerUp={stop}
      onMouseDown={stop}
      onMouseUp={stop}
      onClick={(e) => {
        stop(e);
        onToggle();
      }}
      className="shrink-0 rounded p-0.5 hover:bg-slate-200 dark:hover:bg-slate-700"
    >
      <ChevronRight className={mergeClassNames('h-3.5 w-3.5 transition-transform', open && 'rotate-90')} />
    </span>
  );
}
