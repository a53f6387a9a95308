import { create } from 'zustand';
import { getAiConfig, saveAiConfig, testAiConnection, type AiConfig, type ConnectionTestResult } from '@/api';
import { trackedLoad } from './trackedLoad';

interface AiConfigState {
  config: AiConfig | null;
  isLoading: boolean;
  /** The last load failed: pages show an error instead of a form. */
  loadError: string | null;
  isTesting: boolean;
  testResult: ConnectionTestResult | null;
  loadConfig(): Promise<void>;
  updateConfig(config: AiConfig): Promise<void>;
  testConnection(): Promise<ConnectionTestResult>;
  clearTestResult(): void;
}

export const useAiConfigStore = create<AiConfigState>((set) => ({
  config: null,
  isLoading: false,
  loadError: null,
  isTesting: false,
  testResult: null,

  loadConfig() {
    // A test's result tells how the service answered then; the settings read anew may meet a service that answers now.
    return trackedLoad(set, { busy: 'isLoading', error: 'loadError', what: 'load AI config' }, async () => ({ config: await getAiConfig(), testResult: null }));
  },

  async updateConfig(config) {
    try {
      await saveAiConfig(config);
      set({ config, testResult: null });
    } catch (error) {
      console.error('Failed to update AI config:', error);
      throw error;
    }
  },

  async testConnection() {
    set({ isTesting: true, testResult: null });
    try {
      const result = await testAiConnection();
      set({ testResult: result });
      return result;
    } catch (error) {
      // The backend's own error records read as a plain failure.
      const result = { success: false, message: error instanceof Error ? error.message : '测试失败' };
      set({ testResult: result });
      return result;
    } finally {
      set({ isTesting: false });
    }
  },

  clearTestResult() {
    set({ testResult: null });
  },
}));

/** Whether the stored settings hold an API key that is not blank. */
export function hasApiKey(config: AiConfig | null): boolean {
  return !!config && config.apiKey.trim() !== '';
}

/** Whether the stored settings hold everything a request needs: address, key and model. */
export function isAiConfigured(config: AiConfig | null): boolean {
  return !!config && config.apiUrl.trim() !== '' && config.apiKey.trim() !== '' && config.modelName.trim() !== '';
}
