import { useState } from 'react';

// Runs `apply` during the first render and during the first render after
// `value` changes, so state that follows a prop or a store value (a
// dialog's fields when it opens, a form loaded from settings) is set before
// the screen shows, with no extra pass through an effect.
export function useOnChange<T>(value: T, apply: (value: T) => void): void {
  const [seen, setSeen] = useState<{ value: T } | null>(null);
  if (seen === null || !Object.is(seen.value, value)) {
    setSeen({ value });
    apply(value);
  }
}
