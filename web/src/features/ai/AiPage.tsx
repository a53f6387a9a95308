import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { ChevronRight, FileText, FolderCheck, FolderTree, Sparkles, Tags, Trash2, type LucideIcon } from 'lucide-react';
import { NotConfiguredNotice } from '@/components/NotConfiguredNotice';
import { hasApiKey, useAiConfigStore } from '@/stores/aiConfig';

const featureCards: { id: string; icon: LucideIcon; to: string; tint: string }[] = [
  { id: 'folder', icon: FolderCheck, to: '/ai/folder', tint: 'bg-blue-50 text-blue-600 dark:bg-blue-950/40 dark:text-blue-300' },
  { id: 'tags', icon: Tags, to: '/ai/tags', tint: 'bg-purple-50 text-purple-600 dark:bg-purple-950/40 dark:text-purple-300' },
  { id: 'title', icon: Sparkles, to: '/ai/title', tint: 'bg-amber-50 text-amber-600 dark:bg-amber-950/40 dark:text-amber-300' },
  { id: 'summary', icon: FileText, to: '/ai/summary', tint: 'bg-green-50 text-green-600 dark:bg-green-950/40 dark:text-green-300' },
  { id: 'organize', icon: FolderTree, to: '/ai/organize', tint: 'bg-indigo-50 text-indigo-600 dark:bg-indigo-950/40 dark:text-indigo-300' },
  { id: 'cleanup', icon: Trash2, to: '/ai/cleanup', tint: 'bg-rose-50 text-rose-600 dark:bg-rose-950/40 dark:text-rose-300' },
];

export default function AiPage() {
  const { t } = useTranslation('ai');
  const { config, isLoading, loadConfig } = useAiConfigStore();
  const [loaded, setLoaded] = useLoaded(isLoading);

  useEffect(() => {
    loadConfig().finally(() => setLoaded(true));
  }, [loadConfig, setLoaded]);

  return (
    <div className="mx-auto max-w-5xl p-6">
      <h1 className="text-2xl font-bold text-slate-900 dark:text-slate-100">{t('page.title')}</h1>
      <p className="mb-6 text-slate-600 dark:text-slate-400">{t('page.description')}</p>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        {featureCards.map(({ id, icon: Icon, to, tint }) => (
          <Link
            key={id}
            to={to}
            className="group flex gap-4 rounded-xl border border-slate-200 bg-white p-5 shadow-sm transition-shadow hover:shadow-md dark:border-slate-700 dark:bg-slate-900"
          >
            <span className={`flex h-11 w-11 shrink-0 items-center justify-center rounded-lg ${tint}`}>
              <Icon className="h-5 w-5" aria-hidden />
            </span>
            <span className="min-w-0 flex-1">
              <span className="flex items-center justify-between font-medium text-slate-900 group-hover:text-blue-600 dark:text-slate-100 dark:group-hover:text-blue-400">
                {t(`features.${id}.title`)}
                <ChevronRight className="h-4 w-4 text-slate-400" aria-hidden />
              </span>
              <span className="mt-1 block text-sm text-slate-500">{t(`features.${id}.description`)}</span>
            </span>
          </Link>
        ))}
      </div>
      {loaded && !hasApiKey(config) && (
        <div className="mt-6">
          <NotConfiguredNotice text={<>，{t('config.configurePrompt')}</>} to="/settings/ai" />
        </div>
      )}
    </div>
  );
}

/** Whether the first load this page asked for has ended. */
function useLoaded(isLoading: boolean) {
  const [loaded, setLoaded] = useState(false);
  return [loaded && !isLoading, setLoaded] as const;
}
