import { describe, expect, it } from 'vitest';
import { applyPreset, canTestConnection, isCustomModel, presetsForLanguage, recognizePreset, withPlaceholderKey } from './presets';

describe('provider presets', () => {
  it.each([
    ['', 'custom'],
    ['https://api.openai.com/v1', 'openai'],
    ['https://api.deepseek.com/v1', 'deepseek'],
    ['https://dashscope.aliyuncs.com/compatible-mode/v1', 'qwen'],
    ['http://localhost:11434/v1', 'ollama'],
    // Another local service, whatever it is, keeps its key field.
    ['http://localhost:8080/proxy', 'custom'],
    ['http://localhost/v1', 'custom'],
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

  it('a preset sets URL and model; a keyless one stores a placeholder key that a keyed one does not inherit', () => {
    const form = { apiUrl: 'x', apiKey: 'sk', modelName: 'm' };
    expect(applyPreset(form, 'deepseek')).toEqual({ apiUrl: 'https://api.deepseek.com/v1', apiKey: 'sk', modelName: 'deepseek-chat' });
    const local = applyPreset(form, 'ollama');
    expect(local).toEqual({ apiUrl: 'http://localhost:11434/v1', apiKey: 'ollama', modelName: 'llama3.2' });
    expect(applyPreset(local, 'openai').apiKey).toBe('');
    // Older saves of the keyless preset get the placeholder; nothing else changes.
    expect(withPlaceholderKey({ apiUrl: 'http://localhost:11434/v1', apiKey: '', modelName: 'llama3.2' }, 'ollama').apiKey).toBe('ollama');
    const keyed = { apiUrl: 'u', apiKey: '', modelName: 'm' };
    expect(withPlaceholderKey(keyed, 'custom')).toBe(keyed);
  });

  it('custom model and test readiness', () => {
    expect(isCustomModel('openai', 'gpt-4o')).toBe(false);
    expect(isCustomModel('openai', 'my-model')).toBe(true);
    expect(isCustomModel('custom', 'gpt-4o')).toBe(true);
    expect(isCustomModel('openai', '')).toBeNull();
    expect(canTestConnection(applyPreset({ apiUrl: '', apiKey: '', modelName: '' }, 'ollama'), 'ollama')).toBe(true);
    expect(canTestConnection({ apiUrl: 'u', apiKey: '', modelName: 'm' }, 'openai')).toBe(false);
    expect(canTestConnection({ apiUrl: '', apiKey: 'k', modelName: 'm' }, 'custom')).toBe(false);
  });
});
