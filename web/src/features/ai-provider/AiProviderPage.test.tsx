import { describe, expect, it, vi } from 'vitest';

import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import i18n from '@/i18n';
import AiProviderPage from './AiProviderPage';
import { useAiConfigStore } from '@/stores/aiConfig';

function desktop(replies: Record<string, (args: Record<string, unknown>) => unknown>) {
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    if (!(cmd in replies)) throw { code: 'VALIDATION_ERROR', message: `no ${cmd}` };
    return replies[cmd](args);
  });
  window.__TESSARAVINE__ = { invoke, listen: async () => () => {} };
  return invoke;
}

function show() {
  useAiConfigStore.setState({ config: null, loadError: null, testResult: null, isLoading: false, isTesting: false });
  return render(
    <MemoryRouter>
      <AiProviderPage />
    </MemoryRouter>,
  );
}

describe('AI provider page', () => {
  it('does not test the stored settings when saving the form failed', async () => {
    await i18n.changeLanguage('en');
    const invoke = desktop({
      get_ai_config: () => ({ apiUrl: 'https://api.openai.com/v1', apiKey: 'old', modelName: 'gpt-4o-mini' }),
      set_ai_config: () => Promise.reject({ code: 'VALIDATION_ERROR', message: 'Failed to save store: disk full' }),
      test_ai_connection: () => ({ success: true, message: '连接成功' }),
    });
    show();
    fireEvent.change(await screen.findByLabelText('API Key'), { target: { value: 'new-key' } });
    fireEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Failed to save store: disk full');
    expect(invoke.mock.calls.map(([cmd]) => cmd)).not.toContain('test_ai_connection');
  });

  it('a failed load offers a reload instead of a form that would overwrite the stored settings', async () => {
    await i18n.changeLanguage('en');
    let fail = true;
    desktop({
      get_ai_config: () =>
        fail ? Promise.reject({ code: 'VALIDATION_ERROR', message: 'Failed to open store: denied' }) : { apiUrl: '', apiKey: '', modelName: '' },
    });
    show();
    expect((await screen.findByRole('alert')).textContent).toContain('Failed to open store: denied');
    expect(screen.queryByRole('button', { name: 'Save Configuration' })).toBeNull();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save Configuration' })).toBeTruthy());
  });

  it('a backend error record reads as the fixed failure text; an interface error keeps its message', async () => {
    desktop({ test_ai_connection: () => Promise.reject({ code: 'VALIDATION_ERROR', message: 'x' }) });
    expect(await useAiConfigStore.getState().testConnection()).toEqual({ success: false, message: '测试失败' });
    delete window.__TESSARAVINE__;
    expect(await useAiConfigStore.getState().testConnection()).toEqual({ success: false, message: 'Test connection is only available in desktop app' });
  });
});
