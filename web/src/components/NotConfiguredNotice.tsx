import { AlertTriangle } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';

/** The amber notice of an AI page whose connection settings hold no key. */
export function NotConfiguredNotice({ text, to }: { text: React.ReactNode; to: string }) {
  const { t } = useTranslation('ai');
  return (
    <div
      role="note"
      className="flex flex-wrap items-center gap-2 rounded-lg border border-amber-200 bg-amber-50 p-4 text-sm text-amber-800 dark:border-amber-900 dark:bg-amber-950/40 dark:text-amber-300"
    >
      <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
      <span className="min-w-0 flex-1">
        <strong>{t('config.notConfigured')}</strong>
        {text}
      </span>
      <Link to={to} className="font-medium text-blue-600 hover:underline dark:text-blue-400">
        {t('config.goToSettings')}
      </Link>
    </div>
  );
}
