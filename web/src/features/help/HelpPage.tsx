import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { AlertTriangle, Bot, CheckCircle2, Download, Layers, Puzzle, Rocket, type LucideIcon } from 'lucide-react';
import { mergeClassNames } from '@/platform/classNames';

export const helpSections: { id: string; labelKey: string; icon: LucideIcon }[] = [
  { id: 'getting-started', labelKey: 'help.sections.gettingStarted', icon: Rocket },
  { id: 'chrome-extension', labelKey: 'help.sections.chromeExtension', icon: Puzzle },
  { id: 'import-bookmarks', labelKey: 'help.sections.importBookmarks', icon: Download },
  { id: 'ai-features', labelKey: 'help.sections.aiFeatures', icon: Bot },
  { id: 'spaces', labelKey: 'help.sections.spaces', icon: Layers },
];

function Steps({ prefix, count }: { prefix: string; count: number }) {
  const { t } = useTranslation('settings');
  return (
    <ol className="space-y-1 text-sm text-slate-600 dark:text-slate-400">
      {Array.from({ length: count }, (_, i) => (
        <li key={i}>{t(`${prefix}.step${i + 1}`)}</li>
      ))}
    </ol>
  );
}

function SubTitle({ children }: { children: React.ReactNode }) {
  return <h3 className="mb-2 mt-4 font-medium text-slate-900 dark:text-slate-100">{children}</h3>;
}

function SectionBody({ id }: { id: string }) {
  const { t } = useTranslation('settings');
  const p = (key: string) => <p className="text-sm text-slate-600 dark:text-slate-400">{t(key)}</p>;
  switch (id) {
    case 'getting-started':
      return (
        <>
          {p('help.gettingStarted.desc')}
          <div className="mt-4 rounded-lg bg-slate-50 p-4 dark:bg-slate-800">
            <div className="mb-2 font-medium text-slate-900 dark:text-slate-100">{t('help.gettingStarted.stepsTitle')}</div>
            <ul className="space-y-2 text-sm text-slate-600 dark:text-slate-400">
              {[1, 2, 3, 4].map((n) => (
                <li key={n} className="flex gap-2">
                  <CheckCircle2 className="h-4 w-4 shrink-0 text-green-600" aria-hidden />
                  {t(`help.gettingStarted.steps.step${n}`)}
                </li>
              ))}
            </ul>
          </div>
        </>
      );
    case 'chrome-extension':
      return (
        <>
          {p('help.chromeExtension.desc')}
          <SubTitle>{t('help.chromeExtension.install.title')}</SubTitle>
          <Steps prefix="help.chromeExtension.install" count={3} />
          <SubTitle>{t('help.chromeExtension.connect.title')}</SubTitle>
          {p('help.chromeExtension.connect.desc')}
          <p className="mt-2 flex gap-2 rounded-lg bg-amber-50 p-3 text-sm text-amber-800 dark:bg-amber-950/40 dark:text-amber-300">
            <AlertTriangle className="h-4 w-4 shrink-0" aria-hidden />
            {t('help.chromeExtension.connect.troubleshoot')}
          </p>
          <SubTitle>{t('help.chromeExtension.usage.title')}</SubTitle>
          <Steps prefix="help.chromeExtension.usage" count={3} />
        </>
      );
    case 'import-bookmarks':
      return (
        <>
          {p('help.importBookmarks.desc')}
          <SubTitle>{t('help.importBookmarks.chrome.title')}</SubTitle>
          <Steps prefix="help.importBookmarks.chrome" count={3} />
          <SubTitle>{t('help.importBookmarks.raindrop.title')}</SubTitle>
          <Steps prefix="help.importBookmarks.raindrop" count={3} />
        </>
      );
    case 'ai-features':
      return (
        <>
          {p('help.aiFeatures.desc')}
          <div className="mt-4 rounded-lg bg-blue-50 p-4 text-sm text-blue-800 dark:bg-blue-950/40 dark:text-blue-300">
            <div className="mb-1 font-medium">{t('help.aiFeatures.config.title')}</div>
            <p>{t('help.aiFeatures.config.desc')}</p>
            <p className="mt-1">{t('help.aiFeatures.config.recommend')}</p>
          </div>
          {(['organize', 'tags', 'summary'] as const).map((k) => (
            <div key={k}>
              <SubTitle>{t(`help.aiFeatures.${k}.title`)}</SubTitle>
              {p(`help.aiFeatures.${k}.desc`)}
            </div>
          ))}
        </>
      );
    default:
      return (
        <>
          {p('help.spaces.desc')}
          <SubTitle>{t('help.spaces.usage.title')}</SubTitle>
          <ul className="list-disc space-y-1 pl-5 text-sm text-slate-600 dark:text-slate-400">
            {[1, 2, 3].map((n) => (
              <li key={n}>{t(`help.spaces.usage.example${n}`)}</li>
            ))}
          </ul>
          <SubTitle>{t('help.spaces.create.title')}</SubTitle>
          {p('help.spaces.create.desc')}
          <SubTitle>{t('help.spaces.switch.title')}</SubTitle>
          {p('help.spaces.switch.desc')}
        </>
      );
  }
}

const sectionTitleKey: Record<string, string> = {
  'getting-started': 'help.gettingStarted.title',
  'chrome-extension': 'help.chromeExtension.title',
  'import-bookmarks': 'help.importBookmarks.title',
  'ai-features': 'help.aiFeatures.title',
  spaces: 'help.spaces.title',
};

export default function HelpPage() {
  const { t } = useTranslation('settings');
  const [params] = useSearchParams();
  const [active, setActive] = useState('getting-started');
  const scroller = useRef<HTMLDivElement>(null);

  const scrollTo = useCallback((id: string) => {
    setActive(id);
    scroller.current?.querySelector(`#${id}`)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }, []);

  useEffect(() => {
    const root = scroller.current;
    if (!root || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) if (entry.isIntersecting) setActive(entry.target.id);
      },
      { root, rootMargin: '-20% 0px -60% 0px', threshold: 0 },
    );
    for (const s of helpSections) {
      const el = root.querySelector(`#${s.id}`);
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, []);

  const section = params.get('section');
  useEffect(() => {
    if (!section || !helpSections.some((s) => s.id === section)) return;
    const timer = setTimeout(() => scrollTo(section), 100);
    return () => clearTimeout(timer);
  }, [section, scrollTo]);

  return (
    <div className="-m-6 flex h-[calc(100%+3rem)] min-h-0 flex-col lg:flex-row">
      {/* Beside the sections on a wide window, above them on a narrow one. */}
      <div className="shrink-0 border-b border-slate-200 px-4 py-3 lg:w-52 lg:border-b-0 lg:border-r lg:p-4 dark:border-slate-800">
        <h2 className="mb-3 hidden text-lg font-semibold text-slate-900 lg:block dark:text-slate-100">{t('help.title')}</h2>
        <nav className="flex flex-wrap gap-1 lg:flex-col lg:flex-nowrap" aria-label={t('help.title')}>
          {helpSections.map(({ id, labelKey, icon: Icon }) => (
            <button
              key={id}
              type="button"
              aria-current={active === id ? 'true' : undefined}
              onClick={() => scrollTo(id)}
              className={mergeClassNames(
                'flex items-center gap-2 whitespace-nowrap rounded-md px-3 py-2 text-left text-sm',
                active === id
                  ? 'bg-blue-50 font-medium text-blue-700 dark:bg-blue-900/40 dark:text-blue-300'
                  : 'text-slate-600 hover:bg-slate-100 dark:text-slate-400 dark:hover:bg-slate-800',
              )}
            >
              <Icon className="h-4 w-4 shrink-0" aria-hidden />
              {t(labelKey)}
            </button>
          ))}
        </nav>
      </div>
      <div ref={scroller} className="min-w-0 flex-1 overflow-y-auto p-6">
        {helpSections.map(({ id, icon: Icon }) => (
          <section key={id} id={id} className="mb-10 scroll-mt-4">
            <h2 className="mb-3 flex items-center gap-2 text-xl font-semibold text-slate-900 dark:text-slate-100">
              <Icon className="h-5 w-5 text-blue-500" aria-hidden />
              {t(sectionTitleKey[id])}
            </h2>
            <SectionBody id={id} />
          </section>
        ))}
        <div className="h-[50vh]" aria-hidden />
      </div>
    </div>
  );
}
