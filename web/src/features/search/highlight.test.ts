import { describe, expect, it } from 'vitest';
import { splitMatches } from './highlight';

const marked = (text: string, q: string) =>
  splitMatches(text, q)
    .map((p) => (p.match ? `[${p.text}]` : p.text))
    .join('');

describe('splitMatches', () => {
  it.each([
    ['a.b axb', 'a.b', '[a.b] axb'],
    ['My abc list', 'ABC', 'My [abc] list'],
    ['aaa', 'a', '[a][a][a]'],
    ['x(y)[z]', '(y)[', 'x[(y)[]z]'],
    ['<img src=x>', 'img', '<[img] src=x>'],
    ['title', '  ', 'title'],
  ])('%s / %s', (text, q, expected) => {
    expect(marked(text, q)).toBe(expected);
  });
});
