import { describe, expect, it } from 'vitest';
import { addCreatedTag, canCreateTag, mergeSuggestedTags, tagSuggestions } from './tagInputLogic';

const tags = [
  { id: '1', name: 'music', color: null, count: 3 },
  { id: '2', name: 'News', color: '#ef4444', count: 1 },
];

describe('tag input', () => {
  it('suggests by case-free substring and offers no create row for an existing name', () => {
    expect(tagSuggestions(tags, [], 'Music').map((t) => t.name)).toEqual(['music']);
    expect(canCreateTag(tags, [], 'Music')).toBe(false);
    expect(tagSuggestions(tags, ['music'], '').map((t) => t.name)).toEqual(['News']);
  });

  it.each([
    ['  ', [], false],
    ['rock', [], true],
    ['Rock', ['rock'], false],
    ['news', [], false],
  ] as const)('create %j with chosen %j -> %s', (q, chosen, expected) => {
    expect(canCreateTag(tags, [...chosen], q)).toBe(expected);
  });

  it('creates the trimmed name once', () => {
    expect(addCreatedTag(['a'], '  rock ')).toEqual(['a', 'rock']);
    expect(addCreatedTag(['Rock'], 'rock')).toEqual(['Rock']);
  });

  it('drops only exact duplicates when merging AI suggestions', () => {
    expect(mergeSuggestedTags(['tech'], ['news', 'Tech', 'news'])).toEqual(['tech', 'news', 'Tech']);
  });
});
