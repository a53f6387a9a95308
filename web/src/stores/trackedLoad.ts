import { failureText } from '@/api/failureText';

type Setter<S> = (partial: Partial<S>) => void;

interface LoadFlags<S> {
  /** True while the load runs. */
  busy: keyof S;
  /** The text of the last failure, cleared by a success; left out where a failure shows nothing. */
  error?: keyof S;
  /** What is loaded, for the log: "Failed to <what>". */
  what: string;
}

/**
 * Runs a store's load with its busy flag set meanwhile; the values it resolves to go
 * into the store, a failure is logged and kept as text, and the flag drops either way.
 */
export async function trackedLoad<S>(set: Setter<S>, { busy, error, what }: LoadFlags<S>, load: () => Promise<Partial<S>>): Promise<void> {
  set({ [busy]: true } as Partial<S>);
  try {
    const values = await load();
    set({ ...values, ...(error && { [error]: null }) } as Partial<S>);
  } catch (failure) {
    console.error(`Failed to ${what}:`, failure);
    if (error) set({ [error]: failureText(failure) } as Partial<S>);
  } finally {
    set({ [busy]: false } as Partial<S>);
  }
}
