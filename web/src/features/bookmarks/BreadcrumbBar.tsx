import { ChevronRight, Home } from 'lucide-react';
import { Fragment } from 'react';
import { mergeClassNames } from '@/platform/classNames';
import type { BreadcrumbEntry } from '@/stores/bookmarkView';

export function BreadcrumbBar({ entries, onOpen }: { entries: BreadcrumbEntry[]; onOpen: (id: string | null) => void }) {
  return (
    <nav
      aria-label="breadcrumb"
      className="flex h-10 min-w-0 shrink-0 items-center gap-1 overflow-hidden border-b border-slate-200 px-4 text-sm dark:border-slate-700"
    >
      {entries.map((e, i) => {
        const last = i === entries.length - 1;
        return (
          <Fragment key={`${e.id ?? 'root'}-${i}`}>
            {i > 0 && <ChevronRight className="h-4 w-4 shrink-0 text-slate-400" />}
            <button
              type="button"
              disabled={last}
              aria-current={last ? 'page' : undefined}
              onClick={() => onOpen(e.id)}
              title={e.title}
              className={mergeClassNames(
                // The current folder keeps its width; the entries above it give way.
                'flex items-center gap-1 rounded px-1.5 py-0.5',
                last ? 'max-w-[50%] shrink-0' : 'min-w-0',
                last
                  ? 'cursor-default font-semibold text-slate-900 dark:text-slate-100'
                  : 'text-slate-500 hover:bg-slate-100 hover:text-slate-800 dark:hover:bg-slate-800 dark:hover:text-slate-200',
              )}
            >
              {e.id === null && <Home className="h-4 w-4 shrink-0" />}
              <span className={mergeClassNames('min-w-0 truncate', !last && 'max-w-[150px]')}>{e.title}</span>
            </button>
          </Fragment>
        );
      })}
    </nav>
  );
}
