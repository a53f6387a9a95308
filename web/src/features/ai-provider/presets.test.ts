import { describe, expect, it } from 'vitest';
import { applyPreset, canTestConnection, isCustomModel, presetsForLanguage, recognizePreset } from './presets';

describe('provider presets', () => {
  it.each([
    ['', 'custom'],
    ['https://api.openai.com/v1', 'openai'],
    ['https://api.deepseek.com/v1', 'deepseek'],
    ['https://dashscope.aliyuncs.com/compatible-mode/v1', 'qwen'],
    ['http://localhost:8080/proxy', 'ollama'],
    ['http://127.0.0.1:11434/v1', 'custom'],
    ['https://proxy.example/api.openai.com', 'openai'],
  ])('recognises %s as %s', (url, id) => {
    expect(recognizePreset(url)).toBe(id);
  });

  it('orders and recommends by language', () => {
    expect(presetsForLanguage('zh')).toEqual({ order: ['deepseek', 'qwen', 'openai', 'ollama', 'custom'], recommended: 'deepseek' });
    expect(presetsForLanguage('zh-CN').recommended).toBe('deepseek');
    expect(presetsForLanguage('en')).toEqual({ order: ['openai', 'deepseek', 'ollama', 'custom'], recommended: 'openai' });
  });

  it('a preset sets URL and model, keeps the key only where one is needed', () => {
    const form = { apiUrl: 'x', apiKey: 'sk', modelName: 'm' };
    expect(applyPreset(form, 'deepseek')).toEqual({ apiUrl: 'https://api.deepseek.com/v1', apiKey: 'sk', modelName: 'deepseek-chat' });
    expect(applyPreset(form, 'ollama')).toEqual({ apiUrl: 'http://localhost:11434/v1', apiKey: '', modelName: 'llama3.2' });
  });

  it('custom model and test readiness', () => {
    expect(isCustomModel('openai', 'gpt-4o')).toBe(false);
    expect(isCustomModel('openai', 'my-model')).toBe(true);
    expect(isCustomModel('custom', 'gpt-4o')).toBe(true);
    expect(isCustomModel('openai', '')).toBeNull();
    expect(canTestConnection({ apiUrl: 'http://localhost:11434/v1', apiKey: '', modelName: 'llama3.2' }, 'ollama')).toBe(true);
    expect(canTestConnection({ apiUrl: 'u', apiKey: '', modelName: 'm' }, 'openai')).toBe(false);
    expect(canTestConnection({ apiUrl: '', apiKey: 'k', modelName: 'm' }, 'custom')).toBe(false);
  });
});
