import { invoke } from './bridge';

// Loaded on first use: the shell service's open command.
export function shellOpen(path: string, openWith?: string): Promise<void> {
  const args: Record<string, unknown> = { path };
  if (openWith !== undefined) args.with = openWith;
  return invoke<void>('plugin:shell|open', args);
}
