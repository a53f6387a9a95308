export interface TextPart {
  text: string;
  match: boolean;
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
}

// Split into plain and matching parts so the view can wrap matches in <mark> without markup strings.
export function splitMatches(text: string, query: string): TextPart[] {
  if (!text) return [];
  if (!query.trim()) return [{ text, match: false }];
  const re = new RegExp(`(${escapeRegExp(query)})`, 'gi');
  // split() with one capturing group puts the matches at the odd indices
  return text
    .split(re)
    .map((s, i) => ({ text: s, match: i % 2 === 1 }))
    .filter((p) => p.text !== '');
}
