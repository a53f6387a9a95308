// Provider presets of the AI connection page and the rules that pick one.

export type PresetId = 'deepseek' | 'qwen' | 'openai' | 'ollama' | 'custom';

export interface ProviderPreset {
  id: PresetId;
  baseUrl: string;
  models: string[];
  defaultModel: string;
  consoleUrl: string | null;
  requiresKey: boolean;
}

export const DEFAULT_API_URL = 'https://api.openai.com/v1';

// What a preset without a key stores as its key: the backend and the browser
// host send a request only with a key, and a local service ignores this one.
export const LOCAL_PLACEHOLDER_KEY = 'ollama';

// Table order is also the order of recognition.
export const aiProviderPresets: ProviderPreset[] = [
  {
    id: 'deepseek',
    baseUrl: 'https://api.deepseek.com/v1',
    models: ['deepseek-chat', 'deepseek-reasoner'],
    defaultModel: 'deepseek-chat',
    consoleUrl: 'https://platform.deepseek.com/api_keys',
    requiresKey: true,
  },
  {
    id: 'qwen',
    baseUrl: 'https://dashscope.aliyuncs.com/compatible-mode/v1',
    models: ['qwen-turbo', 'qwen-plus', 'qwen-max'],
    defaultModel: 'qwen-turbo',
    consoleUrl: 'https://dashscope.console.aliyun.com/apiKey',
    requiresKey: true,
  },
  {
    id: 'openai',
    baseUrl: DEFAULT_API_URL,
    models: ['gpt-4o-mini', 'gpt-4o', 'gpt-4-turbo'],
    defaultModel: 'gpt-4o-mini',
    consoleUrl: 'https://platform.openai.com/api-keys',
    requiresKey: true,
  },
  {
    id: 'ollama',
    baseUrl: 'http://localhost:11434/v1',
    models: ['llama3.2', 'qwen2.5', 'mistral'],
    defaultModel: 'llama3.2',
    consoleUrl: null,
    requiresKey: false,
  },
  { id: 'custom', baseUrl: '', models: [], defaultModel: '', consoleUrl: null, requiresKey: true },
];

export function presetById(id: PresetId): ProviderPreset {
  return aiProviderPresets.find((p) => p.id === id)!;
}

// Host with its port: a local service on another port is not Ollama.
function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return '';
  }
}

/** The first preset whose host (and port) occurs anywhere in the URL; else custom. */
export function recognizePreset(apiUrl: string): PresetId {
  if (!apiUrl) return 'custom';
  for (const p of aiProviderPresets) {
    if (p.id === 'custom') continue;
    const host = hostOf(p.baseUrl);
    if (host && apiUrl.includes(host)) return p.id;
  }
  return 'custom';
}

export function presetsForLanguage(language: string): { order: PresetId[]; recommended: PresetId } {
  if (language === 'zh' || language.startsWith('zh-')) {
    return { order: ['deepseek', 'qwen', 'openai', 'ollama', 'custom'], recommended: 'deepseek' };
  }
  return { order: ['openai', 'deepseek', 'ollama', 'custom'], recommended: 'openai' };
}

export interface AiConfigForm {
  apiUrl: string;
  apiKey: string;
  modelName: string;
}

/** The form after choosing a non-custom preset. */
export function applyPreset(form: AiConfigForm, id: PresetId): AiConfigForm {
  const p = presetById(id);
  const apiKey = p.requiresKey ? (form.apiKey === LOCAL_PLACEHOLDER_KEY ? '' : form.apiKey) : LOCAL_PLACEHOLDER_KEY;
  return { apiUrl: p.baseUrl, modelName: p.defaultModel, apiKey };
}

/** A loaded keyless preset whose stored key is blank gets the placeholder (older saves). */
export function withPlaceholderKey(form: AiConfigForm, id: PresetId): AiConfigForm {
  if (presetById(id).requiresKey || form.apiKey.trim() !== '') return form;
  return { ...form, apiKey: LOCAL_PLACEHOLDER_KEY };
}

/** Whether a loaded model is typed rather than picked; null keeps the old flag. */
export function isCustomModel(id: PresetId, modelName: string): boolean | null {
  if (!modelName) return null;
  return !presetById(id).models.includes(modelName);
}

export function canTestConnection(form: AiConfigForm, id: PresetId): boolean {
  if (!form.apiUrl || !form.modelName) return false;
  return !(presetById(id).requiresKey && !form.apiKey);
}
