// A bar that fills to `percent` (0 to 100), announced as a progress bar.
export function ProgressBar({ percent, className }: { percent: number; className?: string }) {
  return (
    <div
      className={`h-2 overflow-hidden rounded-full bg-slate-200 dark:bg-slate-700${className ? ` ${className}` : ''}`}
      role="progressbar"
      aria-valuenow={percent}
      aria-valuemin={0}
      aria-valuemax={100}
    >
      <div className="h-full bg-blue-600 transition-all" style={{ width: `${percent}%` }} />
    </div>
  );
}
