import { ChevronDown, Monitor, Moon, Sun } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Menu, MenuContent, MenuRadioGroup, MenuRadioItem, MenuTrigger } from '@/components/Menu';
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
  const Current = resolveTheme(theme) === 'dark' ? Moon : Sun;
  return (
    <Menu modal={false}>
      <MenuTrigger asChild>
        <button
          type="button"
          aria-label={t('theme.switchTheme')}
          className="flex items-center gap-1 rounded-md p-2 text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-slate-800"
        >
          <Current className="h-5 w-5" />
          <ChevronDown className="h-3 w-3" />
        </button>
      </MenuTrigger>
      <MenuContent look="chrome" align="end" sideOffset={4} className="w-36">
        <MenuRadioGroup value={theme} onValueChange={(v) => setTheme(v as Theme)}>
          {entries.map(({ value, key, Icon }) => (
            <MenuRadioItem
              key={value}
              value={value}
              className={mergeClassNames('px-3 py-2', theme === value ? 'text-blue-600 dark:text-blue-400' : 'text-gray-700 dark:text-gray-200')}
            >
              <Icon className="h-4 w-4" />
              {t(key)}
            </MenuRadioItem>
          ))}
        </MenuRadioGroup>
      </MenuContent>
    </Menu>
  );
}
