import { useEffect, useState } from 'react';
import { Link } from 'react-router';
import { ArrowLeft, Check, FileUp, Loader2, X } from 'lucide-react';
import { getAppInfo, type AppInfo } from '@/api';
import { fileNameOf } from '@/platform/paths';
import { mergeClassNames } from '@/platform/classNames';
import { Button } from '@/components';

export { failureText } from '@/api/failureText';

// Small building blocks shared by the settings and AI settings pages.

export function SettingsCard({
  title,
  icon,
  children,
  className,
}: {
  title?: React.ReactNode;
  icon?: React.ReactNode;
  children: React.ReactNode;
  className?: string;
}) {
  return (
    <section className={mergeClassNames('rounded-xl border border-slate-200 bg-white p-5 shadow-sm dark:border-slate-700 dark:bg-slate-900', className)}>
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
        className={mergeClassNames('inline-block h-5 w-5 rounded-full bg-white shadow transition-transform', checked ? 'translate-x-5' : 'translate-x-0.5')}
      />
    </button>
  );
}

export interface Choice<T> {
  value: T;
  label: string;
}

/** A row of choice buttons, wrapping into rows on a narrow window; the chosen one is highlighted. */
export function ChoiceButtons<T extends string | number>({
  choices,
  value,
  onChange,
  disabled,
  withCheck,
  label,
}: {
  choices: Choice<T>[];
  value: T | null | undefined;
  onChange: (value: T) => void;
  disabled?: boolean;
  withCheck?: boolean;
  label?: string;
}) {
  return (
    <div role="group" aria-label={label} className="flex flex-wrap gap-1.5">
      {choices.map((c) => {
        const on = c.value === value;
        return (
          <button
            key={String(c.value)}
            type="button"
            aria-pressed={on}
            disabled={disabled}
            onClick={() => onChange(c.value)}
            className={mergeClassNames(
              'flex items-center gap-1 whitespace-nowrap rounded-md border px-3 py-1.5 text-sm transition-colors disabled:opacity-50',
              on
                ? 'border-blue-600 bg-blue-600 text-white'
                : 'border-slate-200 bg-white text-slate-700 hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-300 dark:hover:bg-slate-800',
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
    <div
      role="alert"
      className="flex items-center justify-between gap-4 rounded-lg border border-red-200 bg-red-50 p-4 text-sm text-red-700 dark:border-red-900 dark:bg-red-950/40 dark:text-red-300"
    >
      <span className="min-w-0 break-words">{message}</span>
      <Button variant="secondary" onClick={onRetry}>
        {retryLabel}
      </Button>
    </div>
  );
}

/** A red line with a cross: a failure the user should see. */
export function ErrorLine({ children, className }: { children: React.ReactNode; className?: string }) {
  return (
    <div role="alert" className={mergeClassNames('flex gap-2 rounded-lg bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300', className)}>
      <X className="h-4 w-4 shrink-0" aria-hidden />
      <span className="min-w-0 break-words">{children}</span>
    </div>
  );
}

/** A labelled button that opens a file dialog, with the chosen file's name beside it. */
export function FileChoice({
  label,
  buttonLabel,
  file,
  disabled,
  onChoose,
}: {
  label: string;
  buttonLabel: string;
  file: string | null;
  disabled: boolean;
  onChoose: () => void;
}) {
  return (
    <>
      <div className="mb-1 text-sm font-medium text-slate-700 dark:text-slate-300">{label}</div>
      <div className="mb-4 flex min-w-0 items-center gap-3">
        <Button variant="secondary" disabled={disabled} onClick={onChoose}>
          <FileUp className="h-4 w-4" aria-hidden />
          {buttonLabel}
        </Button>
        {file && (
          <span className="min-w-0 truncate text-sm text-slate-600 dark:text-slate-400" title={file}>
            {fileNameOf(file)}
          </span>
        )}
      </div>
    </>
  );
}

/** The header of an AI page: a back arrow to the assistant, the title and its line. */
export function BackHeader({ title, description, backLabel }: { title: string; description?: string; backLabel: string }) {
  return (
    <div className="mb-4 flex items-start gap-3">
      <Link to="/ai" aria-label={backLabel} title={backLabel} className="mt-1 rounded-md p-1 text-slate-500 hover:bg-slate-100 dark:hover:bg-slate-800">
        <ArrowLeft className="h-5 w-5" aria-hidden />
      </Link>
      <div>
        <h1 className="text-2xl font-bold text-slate-900 dark:text-slate-100">{title}</h1>
        {description && <p className="text-slate-600 dark:text-slate-400">{description}</p>}
      </div>
    </div>
  );
}

/** The application information, asked once when `enabled`; null until it arrives or when it fails. */
export function useAppInfo(enabled = true): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    getAppInfo()
      .then((value) => live && setInfo(value))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [enabled]);
  return info;
}

/** A large choice button; the chosen one has a blue border and tint. */
export function OptionButton({ pressed, className, ...props }: React.ButtonHTMLAttributes<HTMLButtonElement> & { pressed: boolean }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      className={mergeClassNames(
        'rounded-lg border text-sm disabled:opacity-50',
        pressed
          ? 'border-blue-500 bg-blue-50 text-blue-700 dark:bg-blue-900/40 dark:text-blue-300'
          : 'border-slate-200 text-slate-700 hover:bg-slate-50 dark:border-slate-700 dark:text-slate-300 dark:hover:bg-slate-800',
        className,
      )}
      {...props}
    />
  );
}
