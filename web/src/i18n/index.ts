import i18n from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';

import zhCommon from './locales/zh/common.json';
import zhBookmarks from './locales/zh/bookmarks.json';
import zhAi from './locales/zh/ai.json';
import zhSettings from './locales/zh/settings.json';
import zhSpaces from './locales/zh/spaces.json';
import zhSearch from './locales/zh/search.json';
import enCommon from './locales/en/common.json';
import enBookmarks from './locales/en/bookmarks.json';
import enAi from './locales/en/ai.json';
import enSettings from './locales/en/settings.json';
import enSpaces from './locales/en/spaces.json';
import enSearch from './locales/en/search.json';

export const LANGUAGE_STORAGE_KEY = 'tessaravine-language';
export const NAMESPACES = ['common', 'bookmarks', 'ai', 'settings', 'spaces', 'search'] as const;

export const resources = {
  zh: { common: zhCommon, bookmarks: zhBookmarks, ai: zhAi, settings: zhSettings, spaces: zhSpaces, search: zhSearch },
  en: { common: enCommon, bookmarks: enBookmarks, ai: enAi, settings: enSettings, spaces: enSpaces, search: enSearch },
} as const;

// Both languages are in the bundle, so set-up finishes before anything is
// drawn. Detection: the stored choice, then the browser's languages.
i18n
  .use(LanguageDetector)
  .use(initReactI18next)
  .init({
    resources,
    ns: [...NAMESPACES],
    defaultNS: 'common',
    fallbackLng: 'zh',
    supportedLngs: ['zh', 'en'],
    nonExplicitSupportedLngs: true,
    load: 'languageOnly',
    initAsync: false,
    returnNull: false,
    // React renders values as text; the markup texts go through RichText.
    interpolation: { escapeValue: false },
    detection: {
      order: ['localStorage', 'navigator'],
      lookupLocalStorage: LANGUAGE_STORAGE_KEY,
      caches: ['localStorage'],
    },
  });

export function browserLanguage(): string {
  return typeof navigator === 'undefined' ? '' : navigator.language || '';
}

// "zh" or "en" for a language setting; "system" follows the browser.
export function resolveLanguage(setting: string): 'zh' | 'en' {
  if (setting === 'zh' || setting === 'en') return setting;
  return browserLanguage().toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

export function applyLanguage(setting: string): void {
  const target = resolveLanguage(setting);
  if (i18n.language !== target) void i18n.changeLanguage(target);
}

export default i18n;
