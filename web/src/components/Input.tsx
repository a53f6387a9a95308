import { forwardRef, useId, type InputHTMLAttributes } from 'react';
import { mergeClassNames } from '@/platform/classNames';

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: string;
}

// A text field; with `label` it carries its own visible label.
export const Input = forwardRef<HTMLInputElement, InputProps>(function Input({ label, className, id, ...props }, ref) {
  const ownId = useId();
  const inputId = id ?? ownId;
  const field = (
    <input
      ref={ref}
      id={inputId}
      className={mergeClassNames(
        'h-10 w-full rounded-md border border-gray-300 bg-white px-3 text-sm text-gray-900 placeholder:text-gray-400 focus:border-blue-500 focus:outline-none focus:ring-2 focus:ring-blue-500/30 dark:border-slate-600 dark:bg-slate-800 dark:text-gray-100',
        className,
      )}
      {...props}
    />
  );
  if (!label) return field;
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={inputId} className="text-sm font-medium text-gray-700 dark:text-gray-300">
        {label}
      </label>
      {field}
    </div>
  );
});
