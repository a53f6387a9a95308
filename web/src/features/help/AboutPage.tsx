import { useTranslation } from 'react-i18next';
import { Info, RefreshCw } from 'lucide-react';
import { toast } from 'sonner';
import { Button } from '@/components';
import { isDesktop } from '@/platform/bridge';
import { mergeClassNames } from '@/platform/classNames';
import { isUpdateServiceMissing, updateFailureText, useUpdater } from '@/stores/updater';
import { SettingsCard, useAppInfo } from '@/components/settingsParts';

export default function AboutPage() {
  const { t } = useTranslation('settings');
  const { status, checkForUpdate } = useUpdater();
  const info = useAppInfo(isDesktop());

  const check = async () => {
    const result = await checkForUpdate(true);
    if (result.status === 'latest') toast.success(t('update.upToDate'));
    // A build without an update service has nothing to check: information, not a failure.
    else if (result.status === 'error' && isUpdateServiceMissing(result.message)) toast.info(t('update.notConfigured'));
    else if (result.status === 'error') toast.error(`${t('update.checkFailed')}: ${updateFailureText(result.message, t)}`);
  };

  const checking = status === 'checking';
  const email = t('about.email');
  const website = t('about.websiteUrl');
  return (
    <SettingsCard title={t('about.title')} icon={<Info className="h-5 w-5 text-blue-500" aria-hidden />}>
      <div className="mb-4 flex items-center gap-4">
        <img src="/logo.png" alt="" className="h-16 w-16 rounded-xl" />
        <div>
          <h3 className="text-xl font-bold text-slate-900 dark:text-slate-100">Tessaravine</h3>
          {info && (
            <div className="mt-1 flex items-center gap-2 text-sm text-slate-600 dark:text-slate-400">
              <span>
                {t('about.version')}: {info.version}
              </span>
              {info.isDev && (
                <span className="rounded bg-amber-100 px-1.5 text-xs font-semibold text-amber-700 dark:bg-amber-900/40 dark:text-amber-300">DEV</span>
              )}
              <Button variant="secondary" size="sm" disabled={checking} onClick={check}>
                <RefreshCw className={mergeClassNames('h-3.5 w-3.5', checking && 'animate-spin')} aria-hidden />
                {checking ? t('update.checking') : t('update.checkUpdate')}
              </Button>
            </div>
          )}
        </div>
      </div>
      <p className="mb-3 text-sm text-slate-600 dark:text-slate-400">{t('about.description')}</p>
      <p className="text-sm text-slate-600 dark:text-slate-400">
        {t('about.contact')}:{' '}
        <a className="text-blue-600 hover:underline dark:text-blue-400" href={`mailto:${email}`}>
          {email}
        </a>
      </p>
      <p className="text-sm text-slate-600 dark:text-slate-400">
        {t('about.website')}:{' '}
        <a className="text-blue-600 hover:underline dark:text-blue-400" href={website} target="_blank" rel="noopener noreferrer">
          {website}
        </a>
      </p>
      <hr className="my-4 border-slate-200 dark:border-slate-700" />
      <p className="text-xs text-slate-400">{t('about.rights')}</p>
    </SettingsCard>
  );
}
