import { invoke, isDesktop } from '@/platform/bridge';
import { apiGet, apiPost } from './client';
import type {
  AiConfig,
  AiFolderConfig,
  AiSummaryConfig,
  AiTagsConfig,
  AiTitleConfig,
  ConnectionTestResult,
  OrganizeApplyResult,
  OrganizeResult,
  SuggestTagsRequest,
} from './types';

export function getAiConfig(): Promise<AiConfig> {
  return isDesktop() ? invoke<AiConfig>('get_ai_config') : apiGet<AiConfig>('/ai/config');
}

export async function saveAiConfig(config: AiConfig): Promise<void> {
  if (isDesktop()) await invoke('set_ai_config', { config });
  else await apiPost('/ai/config', config);
}

export function testAiConnection(): Promise<ConnectionTestResult> {
  if (!isDesktop()) return Promise.reject(new Error('Test connection is only available in desktop app'));
  return invoke<ConnectionTestResult>('test_ai_connection');
}

export const getAiTagsConfig = () => apiGet<AiTagsConfig>('/ai/tags/config');
export const saveAiTagsConfig = (config: AiTagsConfig) => apiPost<AiTagsConfig>('/ai/tags/config', config);
export const getAiSummaryConfig = () => apiGet<AiSummaryConfig>('/ai/summary/config');
export const saveAiSummaryConfig = (config: AiSummaryConfig) => apiPost<AiSummaryConfig>('/ai/summary/config', config);
export const getAiFolderConfig = () => apiGet<AiFolderConfig>('/ai/folder/config');
export const saveAiFolderConfig = (config: AiFolderConfig) => apiPost<AiFolderConfig>('/ai/folder/config', config);
export const getAiTitleConfig = () => apiGet<AiTitleConfig>('/ai/title/config');
export const saveAiTitleConfig = (config: AiTitleConfig) => apiPost<AiTitleConfig>('/ai/title/config', config);

export async function generateTitle(url: string, currentTitle: string | null): Promise<string> {
  const reply = await apiPost<{ title: string }>('/ai/title/generate', { url, currentTitle });
  return reply.title;
}

export async function suggestTags(request: SuggestTagsRequest): Promise<string[]> {
  const reply = await apiPost<{ tags: string[] }>('/ai/tags/suggest', request);
  return reply.tags;
}

export function aiOrganizeAnalyze(bookmarkIds: string[], locale: string): Promise<OrganizeResult> {
  return invoke<OrganizeResult>('ai_organize_analyze', { bookmarkIds, locale });
}

export function aiOrganizeApply(result: OrganizeResult, spaceId: string | null, parentId?: string | null): Promise<OrganizeApplyResult> {
  const args: Record<string, unknown> = { result, spaceId };
  if (parentId !== undefined) args.parentId = parentId;
  return invoke<OrganizeApplyResult>('ai_organize_apply', args);
}
