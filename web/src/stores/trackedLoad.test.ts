import { describe, expect, it, vi } from 'vitest';
import { trackedLoad } from './trackedLoad';

interface State {
  value: number;
  busy: boolean;
  error: string | null;
}

// A store's `set` that also records the busy flag seen at each call.
function store(initial: State) {
  const state = { ...initial };
  const busySeen: boolean[] = [];
  const set = (partial: Partial<State>) => {
    Object.assign(state, partial);
    busySeen.push(state.busy);
  };
  return { state, set, busySeen };
}

describe('trackedLoad', () => {
  it('stores the values, clears an earlier failure and drops the busy flag', async () => {
    const s = store({ value: 0, busy: false, error: 'old' });
    await trackedLoad(s.set, { busy: 'busy', error: 'error', what: 'load it' }, async () => ({ value: 7 }));
    expect(s.state).toEqual({ value: 7, busy: false, error: null });
    expect(s.busySeen[0]).toBe(true);
  });

  it('keeps the held values and the failure text, logs it and drops the busy flag', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const s = store({ value: 3, busy: false, error: null });
    await trackedLoad(s.set, { busy: 'busy', error: 'error', what: 'load it' }, () => Promise.reject(new Error('disk gone')));
    expect(s.state.value).toBe(3);
    expect(s.state.busy).toBe(false);
    expect(s.state.error).toContain('disk gone');
    expect(log).toHaveBeenCalledWith('Failed to load it:', expect.any(Error));
    log.mockRestore();
  });

  it('stores no text where the store keeps none', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const s = store({ value: 3, busy: false, error: null });
    await trackedLoad(s.set, { busy: 'busy', what: 'load it' }, () => Promise.reject(new Error('x')));
    expect(s.state).toEqual({ value: 3, busy: false, error: null });
    vi.restoreAllMocks();
  });
});
