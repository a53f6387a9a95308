import { useTranslation } from 'react-i18next';
import { Monitor, MousePointerClick } from 'lucide-react';

export function DesktopOnlyNotice({ feature }: { feature: string }) {
  const { t } = useTranslation('settings');
  return (
    <div className="flex h-full items-center justify-center">
      <div className="max-w-md rounded-xl border border-slate-200 bg-white p-8 text-center shadow-sm dark:border-slate-700 dark:bg-slate-900">
        <Monitor className="mx-auto mb-4 h-10 w-10 text-blue-500" aria-hidden />
        <h2 className="mb-2 text-lg font-semibold text-slate-900 dark:text-slate-100">{t('page.desktopOnly.title')}</h2>
        <p className="mb-4 text-sm text-slate-600 dark:text-slate-400">{t('page.desktopOnly.featureDescription', { feature })}</p>
        <p className="flex items-center justify-center gap-2 text-xs text-slate-500">
          <MousePointerClick className="h-4 w-4" aria-hidden />
          {t('page.desktopOnly.hint')}
        </p>
      </div>
    </div>
  );
}

/** Shows the page in the desktop window, else the notice naming it. */
export function DesktopOnly({ desktop, featureKey, children }: { desktop: boolean; featureKey: string; children: React.ReactNode }) {
  const { t } = useTranslation('settings');
  return desktop ? <>{children}</> : <DesktopOnlyNotice feature={t(featureKey)} />;
}
