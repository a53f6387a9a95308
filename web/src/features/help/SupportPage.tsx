import { useTranslation } from 'react-i18next';
import { LifeBuoy } from 'lucide-react';
import { SettingsCard } from '@/components/settingsParts';

export default function SupportPage() {
  const { t } = useTranslation('settings');
  const email = t('support.email');
  return (
    <SettingsCard title={t('support.title')} icon={<LifeBuoy className="h-5 w-5 text-blue-500" aria-hidden />}>
      <p className="mb-3 text-sm text-slate-600 dark:text-slate-400">{t('support.description')}</p>
      <a href={`mailto:${email}`} className="text-xl font-semibold text-blue-600 hover:underline dark:text-blue-400">
        {email}
      </a>
    </SettingsCard>
  );
}
