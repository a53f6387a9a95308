import type { StoreApi } from 'zustand';

// Local storage that may be missing or refuse writes (private mode, quota):
// the stores then work in memory for the page's life.
function readItem(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeItem(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch (error) {
    console.warn(`Failed to save ${key}:`, error);
  }
}

// The stored record {"state": {...}, "version": 0} of a store's kept fields.
// Fields of a version-0 record replace the defaults one by one; a record of
// another version, or one that does not parse, is ignored.
export function restoreFields<T extends object>(key: string, defaults: T): T {
  const text = readItem(key);
  if (text === null) return defaults;
  try {
    const record = JSON.parse(text) as { state?: unknown; version?: unknown };
    if (record?.version !== 0 || !record.state || typeof record.state !== 'object') return defaults;
    const restored = { ...defaults };
    for (const field of Object.keys(defaults) as (keyof T)[]) {
      if (field in (record.state as object)) restored[field] = (record.state as T)[field];
    }
    return restored;
  } catch {
    return defaults;
  }
}

// After every change, also of a field that is not kept, the kept fields are
// written again as a whole record. Restoring writes nothing.
export function keepFields<S, K extends keyof S>(store: StoreApi<S>, key: string, fields: readonly K[]): void {
  store.subscribe((state) => {
    const kept: Partial<S> = {};
    for (const field of fields) kept[field] = state[field];
    writeItem(key, JSON.stringify({ state: kept, version: 0 }));
  });
}

export function readLocal(key: string): string | null {
  return readItem(key);
}

export function writeLocal(key: string, value: string): void {
  writeItem(key, value);
}
