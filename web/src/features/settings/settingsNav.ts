import { Bot, Download, FileText, Globe, HardDrive, HelpCircle, Info, Languages, LifeBuoy, Power, Upload, type LucideIcon } from 'lucide-react';

export interface SettingsNavItem {
  path: string;
  labelKey: string;
  icon: LucideIcon;
  desktopOnly: boolean;
}

export interface SettingsNavSection {
  titleKey: string;
  items: SettingsNavItem[];
}

export const settingsNavSections: SettingsNavSection[] = [
  {
    titleKey: 'nav.general',
    items: [
      { path: 'browser', labelKey: 'nav.browser', icon: Globe, desktopOnly: true },
      { path: 'startup', labelKey: 'nav.startup', icon: Power, desktopOnly: true },
      { path: 'language', labelKey: 'nav.language', icon: Languages, desktopOnly: false },
    ],
  },
  { titleKey: 'nav.ai', items: [{ path: 'ai', labelKey: 'nav.aiConfig', icon: Bot, desktopOnly: true }] },
  {
    titleKey: 'nav.data',
    items: [
      { path: 'backup', labelKey: 'nav.backup', icon: HardDrive, desktopOnly: true },
      { path: 'import', labelKey: 'nav.import', icon: Upload, desktopOnly: true },
      { path: 'export', labelKey: 'nav.export', icon: Download, desktopOnly: true },
    ],
  },
  {
    titleKey: 'nav.other',
    items: [
      { path: 'legal', labelKey: 'legal.title', icon: FileText, desktopOnly: false },
      { path: 'support', labelKey: 'nav.support', icon: LifeBuoy, desktopOnly: false },
      { path: 'help', labelKey: 'nav.help', icon: HelpCircle, desktopOnly: false },
      { path: 'about', labelKey: 'nav.about', icon: Info, desktopOnly: false },
    ],
  },
];
