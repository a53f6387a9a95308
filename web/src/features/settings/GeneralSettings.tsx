import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, Copy, ExternalLink, Globe, Languages, Lightbulb, Power } from 'lucide-react';
import { invoke, isDesktop } from '@/platform/bridge';
import { useSettingsStore } from '@/stores/settings';
import { DesktopOnly } from '@/components/DesktopOnlyNotice';
import { Button } from '@/components';
import { SettingsCard, Spinner, Switch, useAppInfo, OptionButton } from '@/components/settingsParts';
import { getLaunchAtLogin, setLaunchAtLogin } from './launchAtLogin';

const languageValues = ['system', 'zh', 'en'] as const;

export function LanguageSettings() {
  const { t } = useTranslation('settings');
  const language = useSettingsStore((s) => s.language);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  return (
    <SettingsCard title={t('language.title')} icon={<Languages className="h-5 w-5 text-blue-500" aria-hidden />}>
      <div className="mb-2 text-sm text-slate-600 dark:text-slate-400">{t('language.label')}</div>
      <div className="grid grid-cols-3 gap-3">
        {languageValues.map((value) => {
          const on = language === value;
          return (
            <OptionButton key={value} pressed={on} onClick={() => setLanguage(value)} className="flex items-center justify-center gap-2 px-3 py-2">
              {on && <Check className="h-4 w-4" aria-hidden />}
              {t(`language.${value}`)}
            </OptionButton>
          );
        })}
      </div>
    </SettingsCard>
  );
}

export function BrowserAccessSettings() {
  return (
    <DesktopOnly desktop={isDesktop()} featureKey="nav.browser">
      <BrowserAccessCard />
    </DesktopOnly>
  );
}

function BrowserAccessCard() {
  const { t } = useTranslation(['settings', 'common']);
  const port = useAppInfo()?.httpPort ?? 19528;
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  const address = `http://127.0.0.1:${port}`;
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(true);
    } catch (error) {
      console.error('Failed to copy:', error);
    }
  };
  const copyLabel = t('common:actions.copyLink');

  return (
    <SettingsCard title={t('browserAccess.title')} icon={<Globe className="h-5 w-5 text-blue-500" aria-hidden />}>
      <p className="mb-4 text-sm text-slate-600 dark:text-slate-400">{t('browserAccess.description')}</p>
      <label className="mb-1 block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="browser-access-address">
        {t('browserAccess.address')}
      </label>
      <div className="mb-3 flex gap-2">
        <output
          id="browser-access-address"
          className="flex-1 select-all rounded-lg border border-slate-200 bg-slate-50 px-3 py-2 font-mono text-sm dark:border-slate-700 dark:bg-slate-800"
        >
          {address}
        </output>
        <Button variant="secondary" onClick={copy} title={copyLabel} aria-label={copyLabel}>
          {copied ? <Check className="h-4 w-4 text-green-600" aria-hidden /> : <Copy className="h-4 w-4" aria-hidden />}
        </Button>
      </div>
      <Button variant="primary" onClick={() => invoke('plugin:opener|open_url', { url: address }).catch((e) => console.error(e))}>
        <ExternalLink className="h-4 w-4" aria-hidden />
        {t('browserAccess.openButton')}
      </Button>
      <div className="mt-4 flex gap-2 rounded-lg bg-blue-50 p-3 text-sm text-blue-800 dark:bg-blue-950/40 dark:text-blue-300">
        <Lightbulb className="h-4 w-4 shrink-0" aria-hidden />
        <span>{t('browserAccess.tip')}</span>
      </div>
    </SettingsCard>
  );
}

export function LaunchAtLoginSettings() {
  const { t } = useTranslation('settings');
  const [enabled, setEnabled] = useState(false);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    getLaunchAtLogin().then((value) => {
      if (!live) return;
      setEnabled(value);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);

  const toggle = async () => {
    const next = !enabled;
    setLoading(true);
    if (await setLaunchAtLogin(next)) setEnabled(next);
    setLoading(false);
  };

  return (
    <SettingsCard title={t('autostart.title')} icon={<Power className="h-5 w-5 text-blue-500" aria-hidden />}>
      <div className="flex items-center justify-between gap-4">
        <div>
          <div className="text-sm font-medium text-slate-900 dark:text-slate-100">{t('autostart.label')}</div>
          <div className="text-sm text-slate-500">{t('autostart.description')}</div>
        </div>
        {loading ? <Spinner className="text-slate-400" /> : <Switch checked={enabled} onChange={toggle} label={t('autostart.label')} />}
      </div>
    </SettingsCard>
  );
}
