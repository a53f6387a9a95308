import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

// Joins class lists; of two utility classes setting the same property the
// later one stays.
export function mergeClassNames(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}
