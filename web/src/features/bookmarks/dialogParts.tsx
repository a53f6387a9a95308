import { AlertTriangle } from 'lucide-react'
import type { ReactNode } from 'react'

export function ErrorText({ text }: { text: string | null }) {
  if (!text) return null
  return (
    <p role="alert" className="mt-3 text-sm text-red-600 dark:text-red-400">
      {text}
    </p>
  )
}

export function DialogButtons({ children }: { children: ReactNode }) {
  return <div className="mt-6 flex justify-end gap-2">{children}</div>
}

export function WarningTitle({ children }: { children: ReactNode }) {
  return (
    <span className="flex items-center gap-3">
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-red-100 text-red-600 dark:bg-red-900/40">
        <AlertTriangle className="h-5 w-5" />
      </span>
      {children}
    </span>
  )
}

// The server's message of a failure ({code, message}: an API or command error),
// else the translated fallback: a lost connection shows the fallback, not the
// browser's own English text.
export function errorMessage(err: unknown, fallback: string): string {
  if (err && typeof err === 'object' && 'code' in err && 'message' in err) {
    const m = (err as { message?: unknown }).message
    if (typeof m === 'string' && m) return m
  }
  return fallback
}
