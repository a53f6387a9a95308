import { invoke } from '@/platform/bridge';
import { aiOrganizeAnalyze, aiOrganizeApply } from '@/api';
import type {
  BookmarkBrief,
  OrganizeApplyResult,
  OrganizeResult,
  Phase1Result,
  Phase2Input,
  Phase2Result,
  TwoPhaseCommands,
  TwoPhaseOrganizeResult,
} from './organizeLogic';

export const analyzeOnePass = (bookmarkIds: string[], locale: string) => aiOrganizeAnalyze(bookmarkIds, locale) as unknown as Promise<OrganizeResult>;

export const applyOnePass = (result: OrganizeResult, spaceId: string) => aiOrganizeApply(result as never, spaceId) as Promise<OrganizeApplyResult>;

export const aiOrganizePhase1 = (bookmarkIds: string[], locale: string) => invoke<Phase1Result>('ai_organize_phase1', { bookmarkIds, locale });

export const getBookmarksBriefForAnalysis = (bookmarkIds: string[]) => invoke<BookmarkBrief[]>('get_bookmarks_brief_for_analysis', { bookmarkIds });

export const aiOrganizePhase2Batch = (input: Phase2Input, locale: string) => invoke<Phase2Result>('ai_organize_phase2_batch', { input, locale });

export const aiOrganizeApplyTwoPhase = (result: TwoPhaseOrganizeResult, spaceId: string) =>
  invoke<OrganizeApplyResult>('ai_organize_apply_two_phase', { result, spaceId });

/** Ends the organisation's requests under way at once; a failure to ask changes nothing. */
export const cancelOrganize = () => invoke<null>('ai_organize_cancel').catch(() => null);

export const twoPhaseCommands: TwoPhaseCommands = {
  phase1: aiOrganizePhase1,
  briefs: getBookmarksBriefForAnalysis,
  phase2: aiOrganizePhase2Batch,
};
