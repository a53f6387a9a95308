import { useTranslation } from 'react-i18next';
import { getAiTagsConfig, saveAiTagsConfig, type AiTagsConfig } from '@/api';
import { ChoiceButtons, SettingsCard } from '@/components/settingsParts';
import { AiFeatureSettings, type FeaturePage } from './AiFeatureSettings';

function MaxTagsCard({ value, onChange }: { value: number; onChange: (n: number) => void }) {
  const { t } = useTranslation('ai');
  return (
    <SettingsCard>
      <div className="mb-3">
        <div className="font-medium text-slate-900 dark:text-slate-100">{t('tags.config.maxTags')}</div>
        <div className="text-sm text-slate-500">{t('tags.config.maxTagsDescription')}</div>
      </div>
      <ChoiceButtons
        label={t('tags.config.maxTags')}
        choices={[3, 5].map((count) => ({ value: count, label: t('tags.config.maxTagsOption', { count }) }))}
        value={value}
        onChange={onChange}
      />
    </SettingsCard>
  );
}

const page: FeaturePage<AiTagsConfig & Record<string, unknown>> = {
  prefix: 'tags',
  logName: 'tags',
  load: getAiTagsConfig as FeaturePage<AiTagsConfig & Record<string, unknown>>['load'],
  save: saveAiTagsConfig,
  switches: [
    { field: 'enabled', titleKey: 'tags.config.enable', descriptionKey: 'tags.config.enableDescription' },
    { field: 'onlyExistingTags', titleKey: 'tags.config.onlyExisting', descriptionKey: 'tags.config.onlyExistingDescription' },
  ],
  extra: (record, change) => <MaxTagsCard value={record.maxTags} onChange={(maxTags) => change({ maxTags })} />,
};

export default function TagsSettingsPage() {
  return <AiFeatureSettings page={page} />;
}
