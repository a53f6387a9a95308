import type { TagWithCount } from '@/api/types';

export function tagSuggestions(tags: TagWithCount[], chosen: string[], query: string): TagWithCount[] {
  const q = query.trim().toLowerCase();
  return tags.filter((t) => !chosen.includes(t.name) && (q === '' || t.name.toLowerCase().includes(q)));
}

export function canCreateTag(tags: TagWithCount[], chosen: string[], query: string): boolean {
  const q = query.trim();
  if (!q) return false;
  const lower = q.toLowerCase();
  return !tags.some((t) => t.name.toLowerCase() === lower) && !chosen.some((c) => c.toLowerCase() === lower);
}

export function addCreatedTag(chosen: string[], query: string): string[] {
  const q = query.trim();
  if (!q || chosen.some((c) => c.toLowerCase() === q.toLowerCase())) return chosen;
  return [...chosen, q];
}

// Chosen tags first, then the suggestions; only exact duplicates are dropped.
export function mergeSuggestedTags(chosen: string[], suggested: string[]): string[] {
  const out: string[] = [];
  for (const name of [...chosen, ...suggested]) if (!out.includes(name)) out.push(name);
  return out;
}
