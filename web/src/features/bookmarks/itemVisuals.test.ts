import { describe, expect, it } from 'vitest';
import {
  FOLDER_STOPS,
  GRADIENT_STOPS,
  contrastRatio,
  formatCreatedDate,
  hostnameOf,
  initialColor,
  urlGradient,
  urlGradientStops,
  urlInitial,
} from './itemVisuals';

describe('urlGradient', () => {
  it.each([
    ['abc', 'linear-gradient(135deg, #fa709a 0%, #fee140 100%)'],
    [null, 'linear-gradient(135deg, #fbbf24 0%, #f59e0b 100%)'],
    ['', 'linear-gradient(135deg, #fbbf24 0%, #f59e0b 100%)'],
  ])('%s', (url, expected) => {
    expect(urlGradient(url)).toBe(expected);
  });

  it('stays exact and in range for long URLs whose hash outgrows 32 bits', () => {
    const url = 'https://example.com/' + 'x'.repeat(5000);
    expect(urlGradient(url)).toMatch(/^linear-gradient\(135deg, #[0-9a-f]{6} 0%/);
  });
});

describe('initialColor', () => {
  it('keeps large-text AA contrast (3:1) against both ends of every gradient', () => {
    expect(contrastRatio('#ffffff', '#000000')).toBeCloseTo(21, 5);
    // One URL per gradient: the letter is checked against the gradient it lands on.
    const urls = ['', ...Array.from({ length: 400 }, (_, i) => `https://site${i}.example`)];
    const seen = new Set<string>();
    for (const url of urls) {
      const stops = urlGradientStops(url);
      seen.add(stops.join());
      for (const stop of stops) expect(contrastRatio(initialColor(url), stop), `${url} on ${stop}`).toBeGreaterThanOrEqual(3);
    }
    expect(seen.size).toBe(GRADIENT_STOPS.length + 1);
    expect(FOLDER_STOPS).toHaveLength(2);
  });
});

describe('urlInitial and hostnameOf', () => {
  it.each([
    ['https://github.com/a', 'G'],
    ['https://www.example.org', 'E'],
    ['not a url', 'B'],
    ['file:///tmp/x.html', 'B'],
    [null, 'F'],
  ])('urlInitial(%s) = %s', (url, expected) => {
    expect(urlInitial(url)).toBe(expected);
  });

  it('gives the host, or the text itself when it is no URL', () => {
    expect(hostnameOf('https://docs.example.com/path?q=1')).toBe('docs.example.com');
    expect(hostnameOf('not a url')).toBe('not a url');
  });
});

describe('formatCreatedDate', () => {
  it('writes the local date with slashes', () => {
    const d = new Date(2025, 2, 7, 12, 0, 0);
    expect(formatCreatedDate(d.toISOString())).toBe('2025/03/07');
    expect(formatCreatedDate('garbage')).toBe('');
  });
});
