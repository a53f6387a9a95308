import { ChevronDown, Monitor, Moon, Sun } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '@/platform/classNames';
import { useSettingsStore, type Theme } from '@/stores/settings';
import { resolveTheme } from './useTheme';

const entries: { value: Theme; key: string; Icon: typeof Sun }[] = [
  { value: 'light', key: 'theme.light', Icon: Sun },
  { value: 'dark', key: 'theme.dark', Icon: Moon },
  { value: 'system', key: 'theme.system', Icon: Monitor },
];

export function ThemeMenu() {
  const { t } = useTranslation('common');
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.setTheme);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);
  const dark = resolveTheme(theme) === 'dark';
  const Current = dark ? Moon : Sun;
  return (
    <div ref={box} className="relative">
      <button
        type="button"
        aria-label={t('theme.switchTheme')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
        className="flex items-center gap-1 rounded-md p-2 text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-slate-800"
      >
        <Current className="h-5 w-5" />
        <ChevronDown className="h-3 w-3" />
      </button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 top-full z-50 mt-1 w-36 rounded-lg border border-gray-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-800"
        >
          {entries.map(({ value, key, Icon }) => (
            <button
              key={value}
              type="button"
              role="menuitemradio"
              aria-checked={theme === value}
              onClick={() => {
                setTheme(value);
                setOpen(false);
              }}
              className={mergeClassNames(
                'flex w-full items-center gap-2 rounded-md px-3 py-2 text-sm hover:bg-gray-100 dark:hover:bg-slate-700',
                theme === value ? 'text-blue-600 dark:text-blue-400' : 'text-gray-700 dark:text-gray-200',
              )}
            >
              <Icon className="h-4 w-4" />
              {t(key)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
