import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bot, Check, ChevronDown, ExternalLink, Eye, EyeOff, Info, X } from 'lucide-react';
import { isDesktop } from '@/platform/bridge';
import { openExternalUrl } from '@/platform/opener';
import { mergeClassNames } from '@/platform/classNames';
import { useOnChange } from '@/components/useOnChange';
import { Button } from '@/components';
import { ErrorLine, LoadFailed, LoadingCard, SettingsCard, Spinner, failureText, OptionButton } from '@/components/settingsParts';
import { useAiConfigStore } from '@/stores/aiConfig';
import {
  DEFAULT_API_URL,
  applyPreset,
  canTestConnection,
  isCustomModel,
  presetById,
  presetsForLanguage,
  recognizePreset,
  withPlaceholderKey,
  type AiConfigForm,
  type PresetId,
} from './presets';

const inputClass =
  'w-full rounded-lg border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 placeholder:text-slate-400 focus:border-blue-500 focus:outline-none dark:border-slate-700 dark:bg-slate-800 dark:text-slate-100';

export default function AiProviderPage() {
  const { t, i18n } = useTranslation(['settings', 'common']);
  const { config, isLoading, loadError, isTesting, testResult, loadConfig, updateConfig, testConnection, clearTestResult } = useAiConfigStore();
  const [form, setForm] = useState<AiConfigForm>({ apiUrl: '', apiKey: '', modelName: '' });
  const [preset, setPreset] = useState<PresetId>('custom');
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [showKey, setShowKey] = useState(false);
  const [customModel, setCustomModel] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [advancedOpen, setAdvancedOpen] = useState(false);

  useEffect(() => {
    loadConfig();
  }, [loadConfig]);

  // The form follows the stored settings each time they load.
  useOnChange(config, (config) => {
    if (!config) return;
    const id = recognizePreset(config.apiUrl);
    // An older save of a keyless preset lacks the placeholder: the form offers to save it.
    const loaded = withPlaceholderKey(config, id);
    setForm(loaded);
    setDirty(loaded !== config);
    setPreset(id);
    const custom = isCustomModel(id, config.modelName);
    if (custom !== null) setCustomModel(custom);
  });

  const edited = (next: AiConfigForm) => {
    setForm(next);
    setDirty(true);
    setSaveError(null);
    clearTestResult();
  };

  const choosePreset = (id: PresetId) => {
    setPreset(id);
    setHelpOpen(false);
    if (id === 'custom') {
      setAdvancedOpen(true);
      setCustomModel(true);
      return;
    }
    edited(applyPreset(form, id));
    setCustomModel(false);
    setAdvancedOpen(false);
  };

  /** Saves the form; false when the save failed (and says so). */
  const save = async (): Promise<boolean> => {
    setSaving(true);
    setSaveError(null);
    try {
      await updateConfig(form);
      setDirty(false);
      return true;
    } catch (error) {
      console.error('保存失败:', error);
      setSaveError(failureText(error));
      return false;
    } finally {
      setSaving(false);
    }
  };

  const test = async () => {
    // The backend tests the stored settings: testing after a failed save
    // would test something other than what the form shows.
    if (dirty && !(await save())) return;
    await testConnection();
  };

  if (isLoading && !config) {
    return <LoadingCard />;
  }
  if (loadError && !config) {
    return <LoadFailed message={`${t('ai.loadFailed')}: ${loadError}`} retryLabel={t('common:actions.retry')} onRetry={loadConfig} />;
  }

  const { order, recommended } = presetsForLanguage(i18n.language);
  const current = presetById(preset);
  const showModelPicker = preset !== 'custom' && current.models.length > 0;
  const steps = (['step1', 'step2', 'step3'] as const).map((s) => t(`ai.help.${preset}.${s}`, { defaultValue: '' })).filter((text) => text !== '');

  return (
    <SettingsCard title={t('ai.title')} icon={<Bot className="h-5 w-5 text-blue-500" aria-hidden />}>
      <p className="text-sm text-slate-600 dark:text-slate-400">{t('ai.description')}</p>
      <p className="mb-5 text-xs text-slate-500">{t('ai.costNotice')}</p>

      <div className="mb-2 text-sm font-medium text-slate-700 dark:text-slate-300">{t('ai.provider.title')}</div>
      <div className="mb-5 grid grid-cols-[repeat(auto-fill,minmax(6.5rem,1fr))] gap-2">
        {order.map((id) => {
          const on = id === preset;
          return (
            <OptionButton
              key={id}
              pressed={on}
              onClick={() => choosePreset(id)}
              className="relative flex min-h-16 flex-col items-center justify-center px-2 py-2"
            >
              {on && <Check className="absolute right-1 top-1 h-3.5 w-3.5" aria-hidden />}
              <span className="font-medium">{t(`ai.provider.${id}`)}</span>
              {id === recommended && <span className="text-xs text-green-600 dark:text-green-400">{t('ai.provider.recommended')}</span>}
              {id === 'ollama' && <span className="text-xs text-slate-500">{t('ai.provider.local')}</span>}
            </OptionButton>
          );
        })}
      </div>

      <label className="mb-1 block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="ai-model">
        {t('ai.model.title')}
      </label>
      <div className="mb-5 space-y-2">
        {showModelPicker && (
          <select
            id="ai-model"
            className={inputClass}
            value={customModel ? 'custom' : form.modelName}
            onChange={(e) => {
              if (e.target.value === 'custom') {
                setCustomModel(true);
                edited({ ...form, modelName: '' });
              } else {
                setCustomModel(false);
                edited({ ...form, modelName: e.target.value });
              }
            }}
          >
            {current.models.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
            <option value="custom">{t('ai.model.custom')}</option>
          </select>
        )}
        {(!showModelPicker || customModel) && (
          <input
            id={showModelPicker ? 'ai-model-name' : 'ai-model'}
            aria-label={showModelPicker ? t('ai.model.custom') : undefined}
            className={inputClass}
            placeholder={t('ai.model.customPlaceholder')}
            value={form.modelName}
            onChange={(e) => edited({ ...form, modelName: e.target.value })}
          />
        )}
      </div>

      {current.requiresKey ? (
        <div className="mb-5">
          <label className="mb-1 block text-sm font-medium text-slate-700 dark:text-slate-300" htmlFor="ai-key">
            {t('ai.apiKey')}
          </label>
          <div className="flex gap-2">
            <input
              id="ai-key"
              type={showKey ? 'text' : 'password'}
              autoComplete="off"
              className={inputClass}
              placeholder={t('ai.apiKeyPlaceholder')}
              value={form.apiKey}
              onChange={(e) => edited({ ...form, apiKey: e.target.value })}
            />
            <Button
              variant="secondary"
              onClick={() => setShowKey(!showKey)}
              aria-label={showKey ? t('ai.hideKey') : t('ai.showKey')}
              title={showKey ? t('ai.hideKey') : t('ai.showKey')}
            >
              {showKey ? <EyeOff className="h-4 w-4" aria-hidden /> : <Eye className="h-4 w-4" aria-hidden />}
            </Button>
          </div>
          <button
            type="button"
            aria-expanded={helpOpen}
            onClick={() => setHelpOpen(!helpOpen)}
            className="mt-2 flex items-center gap-1 text-sm text-blue-600 hover:underline dark:text-blue-400"
          >
            <ChevronDown className={mergeClassNames('h-4 w-4 transition-transform', helpOpen && 'rotate-180')} aria-hidden />
            {t('ai.help.title')}
          </button>
          {helpOpen && (
            <div className="mt-2 rounded-lg bg-slate-50 p-3 text-sm text-slate-700 dark:bg-slate-800 dark:text-slate-300">
              {steps.map((s) => (
                <div key={s}>{s}</div>
              ))}
              {current.consoleUrl && (
                <Button variant="secondary" className="mt-2" onClick={() => openExternalUrl(current.consoleUrl!)}>
                  <ExternalLink className="h-4 w-4" aria-hidden />
                  {t('ai.help.openConsole')}
                </Button>
              )}
            </div>
          )}
        </div>
      ) : (
        <div className="mb-5 flex items-center gap-2 rounded-lg bg-green-50 p-3 text-sm text-green-800 dark:bg-green-950/40 dark:text-green-300">
          <Info className="h-4 w-4 shrink-0" aria-hidden />
          {t('ai.ollamaNoKey')}
        </div>
      )}

      <button
        type="button"
        aria-expanded={advancedOpen}
        onClick={() => setAdvancedOpen(!advancedOpen)}
        className="mb-2 flex items-center gap-1 text-sm font-medium text-slate-700 dark:text-slate-300"
      >
        <ChevronDown className={mergeClassNames('h-4 w-4 transition-transform', advancedOpen && 'rotate-180')} aria-hidden />
        {t('ai.advanced.title')}
      </button>
      {advancedOpen && (
        <div className="mb-5">
          <label className="mb-1 block text-sm text-slate-700 dark:text-slate-300" htmlFor="ai-url">
            {t('ai.apiUrl')}
          </label>
          <input
            id="ai-url"
            className={inputClass}
            placeholder={DEFAULT_API_URL}
            value={form.apiUrl}
            onChange={(e) => edited({ ...form, apiUrl: e.target.value })}
          />
          <p className="mt-1 text-xs text-slate-500">{t('ai.advanced.hint')}</p>
        </div>
      )}

      {testResult && (
        <div
          role="status"
          className={mergeClassNames(
            'mb-4 flex gap-2 rounded-lg p-3 text-sm',
            testResult.success
              ? 'bg-green-50 text-green-800 dark:bg-green-950/40 dark:text-green-300'
              : 'bg-red-50 text-red-700 dark:bg-red-950/40 dark:text-red-300',
          )}
        >
          {testResult.success ? <Check className="h-4 w-4 shrink-0" aria-hidden /> : <X className="h-4 w-4 shrink-0" aria-hidden />}
          <div className="min-w-0 break-words">
            <div>{testResult.message}</div>
            {testResult.modelInfo && (
              <div className="text-xs opacity-80">
                {t('ai.modelInfo')}: {testResult.modelInfo}
              </div>
            )}
          </div>
        </div>
      )}
      {saveError && (
        <ErrorLine className="mb-4">
          {t('ai.saveFailed')}: {saveError}
        </ErrorLine>
      )}

      <div className="flex gap-3">
        <Button variant="primary" disabled={!dirty || saving} onClick={save}>
          {saving && <Spinner />}
          {t('ai.saveConfig')}
        </Button>
        {isDesktop() && (
          <Button variant="secondary" disabled={isTesting || saving || !canTestConnection(form, preset)} onClick={test}>
            {isTesting && <Spinner />}
            {t('ai.testConnection')}
          </Button>
        )}
      </div>
    </SettingsCard>
  );
}
