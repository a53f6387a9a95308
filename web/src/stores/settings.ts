import { create } from 'zustand';
import { AnalyticsEvents, trackEvent } from '@/platform/analytics';
import { applyLanguage } from '@/i18n';
import { keepFields, restoreFields } from './persist';

export type Theme = 'light' | 'dark' | 'system';
export type LanguageSetting = 'system' | 'zh' | 'en';
export type BookmarkView = 'folder' | 'favorites' | 'tag' | 'recently-added';
export type DisplayMode = 'list' | 'grid' | 'compact' | 'detail';

export const SETTINGS_STORAGE_KEY = 'tessaravine-settings';

interface KeptSettings {
  theme: Theme;
  sidebarCollapsed: boolean;
  displayModePreferences: Record<BookmarkView, DisplayMode>;
  language: LanguageSetting;
  hasCompletedOnboarding: boolean;
}

export interface SettingsState extends KeptSettings {
  bookmarkRefreshTrigger: number;
  setTheme: (theme: Theme) => void;
  toggleSidebar: () => void;
  setDisplayMode: (view: BookmarkView, mode: DisplayMode) => void;
  setLanguage: (language: LanguageSetting) => void;
  setOnboardingCompleted: (done: boolean) => void;
  triggerBookmarkRefresh: () => void;
}

export const defaultSettings: KeptSettings = {
  theme: 'system',
  sidebarCollapsed: false,
  displayModePreferences: { folder: 'list', favorites: 'list', tag: 'list', 'recently-added': 'list' },
  language: 'system',
  hasCompletedOnboarding: false,
};

const keptFields = Object.keys(defaultSettings) as (keyof KeptSettings)[];

export const useSettingsStore = create<SettingsState>()((set) => ({
  ...restoreFields(SETTINGS_STORAGE_KEY, defaultSettings),
  bookmarkRefreshTrigger: 0,
  setTheme: (theme) => {
    set({ theme });
    trackEvent(AnalyticsEvents.THEME_CHANGED, { theme });
  },
  toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
  setDisplayMode: (view, mode) => {
    set((s) => ({ displayModePreferences: { ...s.displayModePreferences, [view]: mode } }));
    trackEvent(AnalyticsEvents.VIEW_CHANGED, { view: mode });
  },
  setLanguage: (language) => {
    set({ language });
    trackEvent(AnalyticsEvents.LANGUAGE_CHANGED, { language });
    applyLanguage(language);
  },
  setOnboardingCompleted: (done) => set({ hasCompletedOnboarding: done }),
  triggerBookmarkRefresh: () => set((s) => ({ bookmarkRefreshTrigger: s.bookmarkRefreshTrigger + 1 })),
}));

keepFields(useSettingsStore, SETTINGS_STORAGE_KEY, keptFields);
