import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RichText } from '@/i18n/RichText';
import { useNavigate } from 'react-router';
import { ArrowRight, Brain, Check, CheckCircle2, FileText, Folder, FolderTree, ListChecks } from 'lucide-react';
import { Button, ProgressBar } from '@/components';
import { trackEvent, AnalyticsEvents } from '@/platform/analytics';
import { mergeClassNames } from '@/platform/classNames';
import { useSettingsStore } from '@/stores/settings';
import { useSpaceStore } from '@/stores/space';
import { BackHeader, ErrorLine, Spinner } from '@/components/settingsParts';
import { errorMessage } from '@/components/dialogParts';
import { TreeRows } from './OrganizeTree';
import { analyzeOnePass, applyOnePass, aiOrganizeApplyTwoPhase, cancelOrganize, getBookmarksBriefForAnalysis, twoPhaseCommands } from './organizeApi';
import {
  ORGANIZE_MAX_BOOKMARKS,
  assigningPercent,
  countFolders,
  estimatedTime,
  isTwoPhase,
  organizeInTwoPhases,
  previewFolders,
  type OrganizeApplyResult,
  type OrganizeProgress,
  type OrganizeResult,
  type PreviewFolder,
  type TwoPhaseOrganizeResult,
} from './organizeLogic';
import { countChosenBookmarks, toggleChosen } from './organizeSelection';
import { useOrganizeView, type OrganizeView } from './useOrganizeShape';
import { describeOrganizeFailure } from './organizeErrors';

type Step = 'select' | 'analyzing' | 'preview' | 'done';
type Result = { kind: 'one'; value: OrganizeResult } | { kind: 'two'; value: TwoPhaseOrganizeResult };

function StepIndicator({ step }: { step: Step }) {
  const { t } = useTranslation('ai');
  const steps = ['select', 'analyzing', 'preview'] as const;
  const current = step === 'done' ? 3 : steps.indexOf(step);
  return (
    <ol className="mb-6 flex items-center">
      {steps.map((s, i) => {
        const finished = i < current;
        const on = i <= current;
        return (
          <li key={s} className={mergeClassNames('flex items-center', i < steps.length - 1 && 'flex-1')}>
            <span className="flex items-center gap-2" aria-current={i === current ? 'step' : undefined}>
              <span
                className={mergeClassNames(
                  'flex h-7 w-7 items-center justify-center rounded-full text-sm font-medium',
                  on ? 'bg-blue-600 text-white' : 'bg-slate-200 text-slate-500 dark:bg-slate-700 dark:text-slate-400',
                )}
              >
                {finished ? <Check className="h-4 w-4" aria-hidden /> : i + 1}
              </span>
              <span className={mergeClassNames('text-sm', on ? 'text-blue-700 dark:text-blue-300' : 'text-slate-500')}>{t(`organize.steps.${s}`)}</span>
            </span>
            {i < steps.length - 1 && <span className={mergeClassNames('mx-3 h-0.5 flex-1', finished ? 'bg-blue-600' : 'bg-slate-200 dark:bg-slate-700')} />}
          </li>
        );
      })}
    </ol>
  );
}

function BookmarkPicker({
  view,
  ready,
  selected,
  onChange,
  onStart,
}: {
  view: OrganizeView;
  ready: boolean;
  selected: Set<string>;
  onChange: (ids: Set<string>) => void;
  onStart: () => void;
}) {
  const { t } = useTranslation(['ai', 'common']);
  const loading = !ready;
  const top = view.childrenOf(null) ?? [];
  const b = countChosenBookmarks(selected, view);
  const n = selected.size;
  return (
    <div className="rounded-xl border border-slate-200 bg-white p-5 dark:border-slate-700 dark:bg-slate-900">
      <div className="mb-3 flex items-center justify-between text-sm">
        <span className="text-slate-700 dark:text-slate-300">{t('organize.picker.instruction')}</span>
        <span className="flex items-center gap-2">
          <Button variant="ghost" size="sm" disabled={loading} onClick={() => onChange(new Set(top.map((item) => item.id)))}>
            {t('common:actions.selectAll')}
          </Button>
          <span className="text-slate-300">|</span>
          <Button variant="ghost" size="sm" disabled={loading} onClick={() => onChange(new Set())}>
            {t('common:actions.clearAll')}
          </Button>
        </span>
      </div>
      <div className="max-h-96 overflow-y-auto rounded-lg border border-slate-100 py-1 dark:border-slate-800" data-testid="organize-picker">
        {loading ? (
          <div className="flex justify-center py-8" role="status">
            <Spinner className="h-5 w-5 text-slate-400" />
          </div>
        ) : top.length === 0 ? (
          <div className="py-8 text-center text-sm text-slate-500">{t('organize.picker.noBookmarks')}</div>
        ) : (
          <TreeRows items={top} view={view} selected={selected} onToggle={(item) => onChange(toggleChosen(selected, view, item))} />
        )}
      </div>
      <div className="mt-3 flex items-center justify-between gap-4">
        <span
          role="status"
          className={mergeClassNames(
            'text-sm',
            b > ORGANIZE_MAX_BOOKMARKS
              ? 'text-red-600 dark:text-red-400'
              : b === 0 && n > 0
                ? 'text-amber-600 dark:text-amber-400'
                : 'text-slate-600 dark:text-slate-400',
          )}
        >
          {b > ORGANIZE_MAX_BOOKMARKS
            ? t('organize.picker.exceededLimit', { count: b, max: ORGANIZE_MAX_BOOKMARKS })
            : b === 0 && n > 0
              ? t('organize.picker.emptyFolders', { count: n })
              : t('organize.picker.selected', { count: n, bookmarkCount: b })}
        </span>
        <Button disabled={loading || n === 0 || b === 0 || b > ORGANIZE_MAX_BOOKMARKS} onClick={onStart}>
          {t('organize.picker.startAnalysis')}
        </Button>
      </div>
    </div>
  );
}

function AnalysisProgress({
  count,
  twoPhase,
  progress,
  onCancel,
}: {
  count: number;
  twoPhase: boolean;
  progress: OrganizeProgress | null;
  onCancel: () => void;
}) {
  const { t } = useTranslation(['ai', 'common']);
  const estimate = estimatedTime(count);
  const time = estimate.key === 'estimatedTime.dynamic' ? t(estimate.key, { min: estimate.min, max: estimate.max }) : t(estimate.key);
  const pct = progress?.phase === 'assigning_bookmarks' ? assigningPercent(progress.currentBatch ?? 0, progress.totalBatches ?? 0) : 0;
  return (
    <div className="flex flex-col items-center rounded-xl border border-slate-200 bg-white p-10 text-center dark:border-slate-700 dark:bg-slate-900">
      <div className="relative mb-4">
        <Brain className="h-12 w-12 text-blue-500" aria-hidden />
        <Spinner className="absolute -right-2 -top-2 h-5 w-5 text-blue-400" />
      </div>
      <h2 className="mb-2 text-lg font-semibold text-slate-900 dark:text-slate-100">{t('organize.analyzing.title')}</h2>
      <div role="status" className="mb-2 w-full max-w-sm text-sm text-slate-600 dark:text-slate-400">
        {!twoPhase || !progress ? (
          t('organize.analyzing.progress', { count })
        ) : progress.phase === 'generating_structure' ? (
          <span className="flex items-center justify-center gap-2">
            <FolderTree className="h-4 w-4" aria-hidden />
            {t('organize.twoPhase.generatingStructure')}
          </span>
        ) : (
          <>
            <span className="flex items-center justify-center gap-2">
              <ListChecks className="h-4 w-4" aria-hidden />
              {t('organize.twoPhase.assigningBookmarks')} <span data-testid="organize-percent">{pct}%</span>
            </span>
            <ProgressBar percent={pct} className="mt-2" />
          </>
        )}
      </div>
      <p className="mb-6 text-xs text-slate-500">{t('organize.analyzing.estimatedTime', { time })}</p>
      <Button variant="secondary" onClick={onCancel}>
        {t('common:actions.cancel')}
      </Button>
    </div>
  );
}

function ProposedFolders({ folders, titles, level = 0 }: { folders: PreviewFolder[]; titles: Map<string, string>; level?: number }) {
  const { t } = useTranslation('ai');
  return (
    <>
      {folders.map((f) => (
        <div key={f.path}>
          <div className="flex items-center gap-1.5 py-1 text-sm" style={{ paddingLeft: level * 16 + 8 }}>
            <Folder className="h-4 w-4 shrink-0 text-amber-500" aria-hidden />
            <span className="min-w-0 truncate font-medium text-slate-800 dark:text-slate-200">{f.name}</span>
            <span className="shrink-0 rounded bg-green-100 px-1.5 text-xs text-green-700 dark:bg-green-900/40 dark:text-green-300">
              {t('organize.preview.newBadge')}
            </span>
          </div>
          <ProposedFolders folders={f.children} titles={titles} level={level + 1} />
          {f.bookmarkIds.map((id) => (
            <div key={id} className="flex items-center gap-1.5 py-1 text-sm" style={{ paddingLeft: (level + 1) * 16 + 8 + 20 }}>
              <FileText className="h-4 w-4 shrink-0 text-slate-400" aria-hidden />
              <span className="min-w-0 truncate text-slate-700 dark:text-slate-300">{titles.get(id) ?? id}</span>
            </div>
          ))}
        </div>
      ))}
    </>
  );
}

// The titles of the bookmarks a result names, read once for the After pane.
function useBookmarkTitles(ids: string[]) {
  const [titles, setTitles] = useState<Map<string, string>>(() => new Map());
  useEffect(() => {
    let live = true;
    getBookmarksBriefForAnalysis(ids).then(
      (briefs) => live && setTitles(new Map(briefs.map((b) => [b.id, b.title]))),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [ids]);
  return titles;
}

function OrganizePreview({
  view,
  selected,
  result,
  applying,
  onReselect,
  onReanalyze,
  onApply,
}: {
  view: OrganizeView;
  selected: Set<string>;
  result: Result;
  applying: boolean;
  onReselect: () => void;
  onReanalyze: () => void;
  onApply: () => void;
}) {
  const { t } = useTranslation('ai');
  const before = useMemo(() => [...selected].flatMap((id) => view.itemOf(id) ?? []), [view, selected]);
  const folders = useMemo(() => previewFolders(result), [result]);
  const moved = useMemo(
    () => (result.kind === 'one' ? result.value.bookmarkMoves.map((m) => m.bookmarkId) : result.value.assignments.map((a) => a.bookmarkId)),
    [result],
  );
  const titles = useBookmarkTitles(moved);
  const folderCount = countFolders(result.kind === 'one' ? result.value.suggestedStructure : result.value.structure);
  const moveCount = result.kind === 'one' ? result.value.bookmarkMoves.length : result.value.assignments.length;
  const pane = 'max-h-80 overflow-y-auto rounded-lg border border-slate-200 py-1 dark:border-slate-700';
  return (
    <div className="rounded-xl border border-slate-200 bg-white p-5 dark:border-slate-700 dark:bg-slate-900">
      <div className="grid grid-cols-2 gap-4">
        <div>
          <h3 className="mb-2 text-sm font-medium text-slate-700 dark:text-slate-300">{t('organize.preview.before')}</h3>
          <div className={pane} data-testid="organize-before">
            <TreeRows items={before} view={view} openLevels={1} />
          </div>
        </div>
        <div>
          <h3 className="mb-2 flex items-center gap-2 text-sm font-medium text-slate-700 dark:text-slate-300">
            {t('organize.preview.after')}
            <span className="rounded bg-blue-100 px-1.5 text-xs text-blue-700 dark:bg-blue-900/40 dark:text-blue-300">
              {t('organize.preview.aiSuggestion')}
            </span>
          </h3>
          <div className={pane} data-testid="organize-after">
            <ProposedFolders folders={folders} titles={titles} />
          </div>
        </div>
      </div>
      <p className="my-4 flex items-center justify-center gap-3 text-sm text-slate-600 dark:text-slate-400" data-testid="organize-summary">
        <span>
          <RichText ns="ai" i18nKey="organize.preview.foldersToCreate" values={{ count: folderCount }} />
        </span>
        <ArrowRight className="h-4 w-4" aria-hidden />
        <span>
          <RichText ns="ai" i18nKey="organize.preview.bookmarksToMove" values={{ count: moveCount }} />
        </span>
      </p>
      <div className="flex items-center justify-between">
        <Button variant="secondary" disabled={applying} onClick={onReselect}>
          {t('organize.preview.reselect')}
        </Button>
        <span className="flex gap-3">
          <Button variant="secondary" disabled={applying} onClick={onReanalyze}>
            {t('organize.preview.reanalyze')}
          </Button>
          <Button disabled={applying} onClick={onApply}>
            {applying && <Spinner />}
            {applying ? t('organize.preview.applying') : t('organize.preview.confirmApply')}
          </Button>
        </span>
      </div>
    </div>
  );
}

// A space's organisation starts afresh whenever the space changes: nothing
// chosen, asked or shown for one space reaches another.
export default function OrganizePage() {
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  return <OrganizeFlow key={spaceId ?? ''} spaceId={spaceId} />;
}

function OrganizeFlow({ spaceId }: { spaceId: string | null }) {
  const { t, i18n } = useTranslation(['ai', 'common']);
  const navigate = useNavigate();
  const triggerBookmarkRefresh = useSettingsStore((s) => s.triggerBookmarkRefresh);
  const { view, ready } = useOrganizeView(spaceId);
  const [step, setStep] = useState<Step>('select');
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [result, setResult] = useState<Result | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [applying, setApplying] = useState(false);
  const [applied, setApplied] = useState<OrganizeApplyResult | null>(null);
  const [progress, setProgress] = useState<OrganizeProgress | null>(null);
  const [twoPhase, setTwoPhase] = useState(false);
  const [count, setCount] = useState(0);
  // Each analysis gets its own id; a cancelled or superseded run never lands.
  const runId = useRef(0);
  // The id of the analysis under way, if any.
  const running = useRef<number | null>(null);

  // Leaving the page (or the space) ends the analysis under way, as Cancel does.
  useEffect(
    () => () => {
      if (running.current === null) return;
      running.current = null;
      runId.current++;
      void cancelOrganize();
    },
    [],
  );

  const analyze = useCallback(async () => {
    const id = ++runId.current;
    running.current = id;
    const current = () => runId.current === id;
    setStep('analyzing');
    setError(null);
    setProgress(null);
    setResult(null);
    const ids = [...selected];
    const b = countChosenBookmarks(selected, view);
    const two = isTwoPhase(b);
    setCount(b);
    setTwoPhase(two);
    trackEvent(AnalyticsEvents.AI_ORGANIZE_STARTED, { bookmarkCount: b, mode: two ? 'two_phase' : 'single_phase' });
    const locale = i18n.language;
    try {
      const next: Result | null = two
        ? await organizeInTwoPhases(ids, locale, twoPhaseCommands, (p) => current() && setProgress(p), current).then((v) => v && { kind: 'two', value: v })
        : { kind: 'one', value: await analyzeOnePass(ids, locale) };
      if (!current() || !next) return;
      setResult(next);
      setStep('preview');
    } catch (err) {
      if (!current()) return;
      setError(describeOrganizeFailure(err, t));
      setStep('select');
    } finally {
      if (running.current === id) running.current = null;
    }
  }, [selected, view, i18n.language, t]);

  const cancel = () => {
    runId.current++;
    running.current = null;
    // The service's answer is no longer wanted: the app drops the request.
    void cancelOrganize();
    setStep('select');
    setProgress(null);
  };

  const reset = () => {
    runId.current++;
    running.current = null;
    setStep('select');
    setSelected(new Set());
    setResult(null);
    setProgress(null);
    setError(null);
    setApplied(null);
    setTwoPhase(false);
  };

  const apply = async () => {
    if (!spaceId || !result) return;
    setApplying(true);
    setError(null);
    try {
      const answer = result.kind === 'two' ? await aiOrganizeApplyTwoPhase(result.value, spaceId) : await applyOnePass(result.value, spaceId);
      setApplied(answer);
      setStep('done');
      triggerBookmarkRefresh();
      trackEvent(AnalyticsEvents.AI_ORGANIZE_APPLIED, {
        foldersCreated: answer.foldersCreated,
        bookmarksMoved: answer.bookmarksMoved,
        mode: result.kind === 'two' ? 'two_phase' : 'single_phase',
      });
    } catch (err) {
      setError(errorMessage(err, t('organize.error.applyFailed')));
    } finally {
      setApplying(false);
    }
  };

  return (
    <div className="mx-auto max-w-5xl p-6">
      <BackHeader title={t('organize.title')} backLabel={t('organize.back')} />
      <StepIndicator step={step} />
      {error && <ErrorLine className="mb-4">{error}</ErrorLine>}
      {step === 'select' && <BookmarkPicker view={view} ready={ready} selected={selected} onChange={setSelected} onStart={analyze} />}
      {step === 'analyzing' && <AnalysisProgress count={count} twoPhase={twoPhase} progress={progress} onCancel={cancel} />}
      {step === 'preview' && result && (
        <OrganizePreview view={view} selected={selected} result={result} applying={applying} onReselect={reset} onReanalyze={analyze} onApply={apply} />
      )}
      {step === 'done' && applied && (
        <div className="flex flex-col items-center rounded-xl border border-slate-200 bg-white p-10 text-center dark:border-slate-700 dark:bg-slate-900">
          <CheckCircle2 className="mb-3 h-12 w-12 text-green-500" aria-hidden />
          <h2 className="mb-1 text-lg font-semibold text-slate-900 dark:text-slate-100">{t('organize.done.title')}</h2>
          <p className="mb-6 text-sm text-slate-600 dark:text-slate-400">
            {t('organize.done.summary', { folders: applied.foldersCreated, bookmarks: applied.bookmarksMoved })}
          </p>
          <div className="flex gap-3">
            <Button variant="secondary" onClick={reset}>
              {t('organize.done.continueOrganize')}
            </Button>
            <Button onClick={() => navigate('/')}>{t('organize.done.viewBookmarks')}</Button>
          </div>
        </div>
      )}
    </div>
  );
}
