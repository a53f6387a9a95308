import { ChevronRight, Home } from 'lucide-react'
import { Fragment } from 'react'
import { mergeClassNames } from '@/platform/classNames'
import type { BreadcrumbEntry } from './viewStore'

export function BreadcrumbBar({ entries, onOpen }: { entries: BreadcrumbEntry[]; onOpen: (id: string | null) => void }) {
  return (
    <nav aria-label="breadcrumb" className="flex h-10 shrink-0 items-center gap-1 border-b border-slate-200 px-4 text-sm dark:border-slate-700">
      {entries.map((e, i) => {
        const last = i === entries.length - 1
        return (
          <Fragment key={`${e.id ?? 'root'}-${i}`}>
            {i > 0 && <ChevronRight className="h-4 w-4 shrink-0 text-slate-400" />}
            <button
              type="button"
              disabled={last}
              aria-current={last ? 'page' : undefined}
              onClick={() => onOpen(e.id)}
              className={mergeClassNames(
                'flex min-w-0 items-center gap-1 rounded px-1.5 py-0.5',
                last ? 'cursor-default font-semibold text-slate-900 dark:text-slate-100' : 'text-slate-500 hover:bg-slate-100 hover:text-slate-800 dark:hover:bg-slate-800 dark:hover:text-slate-200',
              )}
            >
              {e.id === null && <Home className="h-4 w-4 shrink-0" />}
              <span className="max-w-[150px] truncate">{e.title}</span>
            </button>
          </Fragment>
        )
      })}
    </nav>
  )
}
