import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { ArrowRight, Bot, Download, Layers, Puzzle, type LucideIcon } from 'lucide-react';
import { Button } from '@/components';
import { mergeClassNames } from '@/platform/classNames';
import { useSettingsStore } from '@/stores/settings';

interface StartingPoint {
  id: string;
  icon: LucideIcon;
  tile: string;
  to: string;
}

const startingPoints: StartingPoint[] = [
  {
    id: 'chromeExtension',
    icon: Puzzle,
    tile: 'bg-purple-100 text-purple-600 dark:bg-purple-900/40 dark:text-purple-300',
    to: '/settings/help?section=chrome-extension',
  },
  { id: 'import', icon: Download, tile: 'bg-green-100 text-green-600 dark:bg-green-900/40 dark:text-green-300', to: '/settings/import' },
  { id: 'ai', icon: Bot, tile: 'bg-indigo-100 text-indigo-600 dark:bg-indigo-900/40 dark:text-indigo-300', to: '/ai' },
  { id: 'spaces', icon: Layers, tile: 'bg-orange-100 text-orange-600 dark:bg-orange-900/40 dark:text-orange-300', to: '/settings/help?section=spaces' },
];

export default function OnboardingPage() {
  const { t } = useTranslation('settings');
  const navigate = useNavigate();
  const setOnboardingCompleted = useSettingsStore((s) => s.setOnboardingCompleted);

  const go = (to: string, replace = false) => {
    setOnboardingCompleted(true);
    navigate(to, { replace });
  };

  return (
    <div className="flex min-h-screen items-center justify-center overflow-y-auto bg-gradient-to-br from-blue-50 to-purple-50 p-6 dark:from-slate-900 dark:to-slate-800">
      <main className="w-full max-w-[42rem] text-center">
        <img src="/logo.png" alt="" className="mx-auto mb-6 h-20 w-20 rounded-2xl shadow-lg" />
        <h1 className="mb-2 text-3xl font-bold text-slate-900 dark:text-slate-100">{t('onboarding.welcome')}</h1>
        <p className="mb-8 text-slate-600 dark:text-slate-400">{t('onboarding.subtitle')}</p>
        <div className="mb-8 grid grid-cols-2 gap-4 text-left">
          {startingPoints.map(({ id, icon: Icon, tile, to }) => (
            <button
              key={id}
              type="button"
              onClick={() => go(to)}
              className="group flex items-start gap-3 rounded-xl text-left border border-slate-200 bg-white p-4 shadow-sm transition-shadow hover:shadow-md dark:border-slate-700 dark:bg-slate-900"
            >
              <span className={mergeClassNames('flex h-10 w-10 shrink-0 items-center justify-center rounded-lg', tile)}>
                <Icon className="h-5 w-5" aria-hidden />
              </span>
              <span className="min-w-0">
                <span className="block font-medium text-slate-900 group-hover:text-blue-600 dark:text-slate-100 dark:group-hover:text-blue-400">
                  {t(`onboarding.features.${id}.title`)}
                </span>
                <span className="block text-sm text-slate-500">{t(`onboarding.features.${id}.desc`)}</span>
              </span>
            </button>
          ))}
        </div>
        <Button className="mx-auto h-12 px-8 text-base" onClick={() => go('/', true)}>
          {t('onboarding.startButton')}
          <ArrowRight className="h-5 w-5" aria-hidden />
        </Button>
        <button
          type="button"
          onClick={() => go('/settings/help')}
          className="mx-auto mt-3 block text-sm text-slate-500 hover:text-blue-600 dark:hover:text-blue-400"
        >
          {t('onboarding.viewHelp')}
        </button>
      </main>
    </div>
  );
}
