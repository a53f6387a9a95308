import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, Save } from 'lucide-react';
import { Button } from '@/components';
import { mergeClassNames } from '@/platform/classNames';
import { hasApiKey, useAiConfigStore } from '@/stores/aiConfig';
import { NotConfiguredNotice } from '@/components/NotConfiguredNotice';
import { BackHeader, ChoiceButtons, LoadFailed, SettingsCard, Spinner, Switch, failureText } from '@/components/settingsParts';

type FeatureRecord = { language: string } & Record<string, unknown>;

export interface FeaturePage<T extends FeatureRecord> {
  /** Key prefix and the name in console lines: "tags", "summary", "folder", "title". */
  prefix: 'tags' | 'summary' | 'folder' | 'title';
  logName: string;
  load(): Promise<T>;
  save(record: T): Promise<unknown>;
  /** The switches, in order: field and the keys of its title and description. */
  switches: { field: keyof T & string; titleKey: string; descriptionKey: string }[];
  /** Whether the switches can't be changed without an API key. */
  switchesNeedKey?: boolean;
  /** Extra cards between the first switch and the rest (the tags page's maximum). */
  extra?: (record: T, change: (changes: Partial<T>) => void) => React.ReactNode;
}

const languages = ['system', 'chinese', 'english'] as const;

export function AiFeatureSettings<T extends FeatureRecord>({ page }: { page: FeaturePage<T> }) {
  const { t } = useTranslation(['ai', 'common']);
  const { config, isLoading: aiLoading, loadConfig } = useAiConfigStore();
  const [edited, setEdited] = useState<T | null>(null);
  const [saved, setSaved] = useState<T | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [showSaved, setShowSaved] = useState(false);
  const [saveError, setSaveError] = useState(false);

  // The page starts out loading; a retry shows it loading again before it asks.
  const load = useCallback(
    () =>
      page
        .load()
        .then(
          (record) => {
            setEdited(record);
            setSaved(record);
          },
          (error) => {
            // Editing a stand-in record would overwrite the stored one on save.
            console.error(`Failed to load AI ${page.logName} config:`, error);
            setLoadError(failureText(error));
          },
        )
        .finally(() => setLoading(false)),
    [page],
  );

  useEffect(() => {
    loadConfig();
    load();
  }, [loadConfig, load]);

  const retry = () => {
    setLoading(true);
    setLoadError(null);
    void load();
  };

  useEffect(() => {
    if (!showSaved) return;
    const timer = setTimeout(() => setShowSaved(false), 2000);
    return () => clearTimeout(timer);
  }, [showSaved]);

  const p = page.prefix;
  const header = <BackHeader title={t(`${p}.title`)} description={t(`${p}.description`)} backLabel={t('organize.back')} />;

  if (loading || aiLoading) {
    return (
      <div className="mx-auto max-w-3xl p-6">
        {header}
        <div className="flex justify-center py-10" role="status">
          <Spinner className="h-6 w-6 text-slate-400" />
        </div>
      </div>
    );
  }
  if (!edited || !saved) {
    return (
      <div className="mx-auto max-w-3xl p-6">
        {header}
        <LoadFailed message={`${t(`${p}.config.loadFailed`)}: ${loadError ?? ''}`} retryLabel={t('common:actions.retry')} onRetry={retry} />
      </div>
    );
  }

  const changed = JSON.stringify(edited) !== JSON.stringify(saved);
  const keySet = hasApiKey(config);
  const change = (changes: Partial<T>) => {
    setEdited({ ...edited, ...changes });
    setShowSaved(false);
    setSaveError(false);
  };
  const save = async () => {
    setSaving(true);
    setSaveError(false);
    try {
      await page.save(edited);
      setSaved(edited);
      setShowSaved(true);
    } catch (error) {
      console.error(`Failed to save AI ${page.logName} config:`, error);
      setSaveError(true);
    } finally {
      setSaving(false);
    }
  };

  const switchCard = (s: FeaturePage<T>['switches'][number]) => {
    const locked = page.switchesNeedKey && !keySet;
    return (
      <SettingsCard key={s.field} className={mergeClassNames(locked && 'opacity-60')}>
        <div className="flex items-center justify-between gap-4">
          <div>
            <div className="font-medium text-slate-900 dark:text-slate-100">{t(s.titleKey)}</div>
            <div className="text-sm text-slate-500">{t(s.descriptionKey)}</div>
          </div>
          <Switch checked={edited[s.field] === true} disabled={locked} label={t(s.titleKey)} onChange={(on) => change({ [s.field]: on } as Partial<T>)} />
        </div>
      </SettingsCard>
    );
  };

  const [first, ...rest] = page.switches;
  return (
    <div className="mx-auto max-w-3xl p-6">
      {header}
      {!keySet && (
        <div className="mb-4">
          <NotConfiguredNotice text={t(`${p}.needsAiConfig`)} to="/settings/ai" />
        </div>
      )}
      <div className="space-y-4">
        {first && switchCard(first)}
        {page.extra?.(edited, change)}
        {rest.map(switchCard)}
        <SettingsCard>
          <div className="mb-3">
            <div className="font-medium text-slate-900 dark:text-slate-100">{t(`${p}.config.language`)}</div>
            <div className="text-sm text-slate-500">{t(`${p}.config.languageDescription`)}</div>
          </div>
          <ChoiceButtons
            label={t(`${p}.config.language`)}
            choices={languages.map((l) => ({ value: l as string, label: t(`${p}.config.languageOptions.${l}`) }))}
            value={edited.language}
            onChange={(language) => change({ language } as Partial<T>)}
          />
        </SettingsCard>
      </div>
      <div className="mt-6 flex items-center gap-3">
        <Button disabled={!changed || saving} onClick={save}>
          {saving ? <Spinner /> : <Save className="h-4 w-4" aria-hidden />}
          {t(`${p}.config.save`)}
        </Button>
        {showSaved && (
          <span role="status" className="flex items-center gap-1 text-sm text-green-600 dark:text-green-400">
            <Check className="h-4 w-4" aria-hidden />
            {t(`${p}.config.saved`)}
          </span>
        )}
        {saveError && (
          <span role="alert" className="text-sm text-red-600 dark:text-red-400">
            {t(`${p}.config.saveFailed`)}
          </span>
        )}
      </div>
    </div>
  );
}
