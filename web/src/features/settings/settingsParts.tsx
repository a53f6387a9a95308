import { Check, Loader2 } from 'lucide-react';
import { mergeClassNames } from '@/platform/classNames';
import { Button } from '@/components';

export { failureText } from './failureText';

// Small building blocks shared by the settings and AI settings pages.

export function SettingsCard({ title, icon, children, className }: { title?: React.ReactNode; icon?: React.ReactNode; children: React.ReactNode; className?: string }) {
  return (
    <section
      className={mergeClassNames(
        'rounded-xl border border-slate-200 bg-white p-5 shadow-sm dark:border-slate-700 dark:bg-slate-900',
        className,
      )}
    >
      {title && (
        <h2 className="mb-4 flex items-center gap-2 text-base font-semibold text-slate-900 dark:text-slate-100">
          {icon}
          {title}
        </h2>
      )}
      {children}
    </section>
  );
}

export function Switch({ checked, onChange, disabled, label }: { checked: boolean; onChange: (next: boolean) => void; disabled?: boolean; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={mergeClassNames(
        'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors',
        checked ? 'bg-blue-600' : 'bg-slate-300 dark:bg-slate-600',
        disabled && 'cursor-not-allowed opacity-50',
      )}
    >
      <span
        className={mergeClassNames(
          'inline-block h-5 w-5 rounded-full bg-white shadow transition-transform',
          checked ? 'translate-x-5' : 'translate-x-0.5',
        )}
      />
    </button>
  );
}

export interface Choice<T> {
  value: T;
  label: string;
}

/** A row of joined buttons; the chosen one is highlighted. */
export function ChoiceButtons<T extends string | number>({ choices, value, onChange, disabled, withCheck, label }: {
  choices: Choice<T>[];
  value: T | null | undefined;
  onChange: (value: T) => void;
  disabled?: boolean;
  withCheck?: boolean;
  label?: string;
}) {
  return (
    <div role="group" aria-label={label} className="inline-flex flex-wrap overflow-hidden rounded-lg border border-slate-200 dark:border-slate-700">
      {choices.map((c, i) => {
        const on = c.value === value;
        return (
          <button
            key={String(c.value)}
            type="button"
            aria-pressed={on}
            disabled={disabled}
            onClick={() => onChange(c.value)}
            className={mergeClassNames(
              'flex items-center gap-1 px-3 py-1.5 text-sm transition-colors disabled:opacity-50',
              i > 0 && 'border-l border-slate-200 dark:border-slate-700',
              on
                ? 'bg-blue-600 text-white'
                : 'bg-white text-slate-700 hover:bg-slate-50 dark:bg-slate-900 dark:text-slate-300 dark:hover:bg-slate-800',
            )}
          >
            {withCheck && on && <Check className="h-3.5 w-3.5" aria-hidden />}
            {c.label}
          </button>
        );
      })}
    </div>
  );
}

export function Spinner({ className }: { className?: string }) {
  return <Loader2 className={mergeClassNames('h-4 w-4 animate-spin', className)} aria-hidden />;
}

export function LoadingCard() {
  return (
    <SettingsCard>
      <div className="flex justify-center py-10" role="status">
        <Spinner className="h-6 w-6 text-slate-400" />
      </div>
    </SettingsCard>
  );
}

/** A red box with a reload button, for a page whose data could not be read. */
export function LoadFailed({ message, retryLabel, onRetry }: { message: string; retryLabel: string; onRetry: () => void }) {
  return (
    <div role="alert" className="flex items-center justify-between gap-4 rounded-lg border border-red-200 bg-red-50 p-4 text-sm text-red-700 dark:border-red-900 dark:bg-red-950/40 dark:text-red-300">
      <span className="min-w-0 break-words">{message}</span>
      <Button variant="secondary" onClick={onRetry}>
        {retryLabel}
      </Button>
    </div>
  );
}
