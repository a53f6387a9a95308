import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { applyLanguage } from '@/i18n';
import { useSettingsStore, type LanguageSetting } from '@/stores/settings';

// Keeps the interface language in step with the language setting.
export function useLanguage() {
  const language = useSettingsStore((s) => s.language);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  const { i18n } = useTranslation();
  useEffect(() => {
    applyLanguage(language);
  }, [language]);
  const current = i18n.language || 'zh';
  // Screen readers and the window's own dialogs read the page's language.
  useEffect(() => {
    document.documentElement.lang = current;
  }, [current]);
  return {
    language: current,
    isZh: current === 'zh' || current.startsWith('zh'),
    isEn: current === 'en' || current.startsWith('en'),
    changeLanguage: (next: LanguageSetting) => setLanguage(next),
  };
}
