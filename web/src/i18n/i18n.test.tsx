import { describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import i18n, { resolveLanguage, resources } from './index';
import { RichText } from './RichText';

function keysOf(tree: object, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([k, v]) => (typeof v === 'object' ? keysOf(v, `${prefix}${k}.`) : [`${prefix}${k}`]));
}

// English plural forms count as their one key; each such key has both forms.
function baseKeys(keys: string[]): string[] {
  const plural = /_(one|other)$/;
  for (const key of keys.filter((k) => plural.test(k))) {
    const base = key.replace(plural, '');
    expect(keys, key).toContain(`${base}_one`);
    expect(keys, key).toContain(`${base}_other`);
  }
  return [...new Set(keys.map((k) => k.replace(plural, '')))].sort();
}

describe('translations', () => {
  it('both languages hold the same keys, none empty', () => {
    for (const ns of Object.keys(resources.zh) as (keyof typeof resources.zh)[]) {
      expect(baseKeys(keysOf(resources.en[ns])), ns).toEqual(keysOf(resources.zh[ns]).sort());
      for (const lang of ['zh', 'en'] as const) {
        for (const key of keysOf(resources[lang][ns])) expect(i18n.getFixedT(lang, ns)(key), `${lang} ${ns}:${key}`).not.toBe('');
      }
    }
    expect(keysOf(resources.zh.common)).toHaveLength(29);
    expect(keysOf(resources.zh.settings).length).toBeGreaterThanOrEqual(244);
  });

  it("falls back to zh, then to the key's path; namespace lists search in order", async () => {
    i18n.addResource('zh', 'spaces', 'onlyZh', '仅中文');
    const en = i18n.getFixedT('en', ['bookmarks', 'spaces']);
    expect(en('onlyZh')).toBe('仅中文');
    expect(en('nothing.here')).toBe('nothing.here');
    expect(en('badge.default')).toBe('Default');
    expect(i18n.getFixedT('fr', 'search')('placeholder')).toBe(i18n.getFixedT('zh', 'search')('placeholder'));
  });

  it.each([
    ['zh-CN', 'zh'],
    ['zh-TW', 'zh'],
    ['en-GB', 'en'],
    ['fr', 'en'],
  ])("'system' with the browser language %s gives %s", (tag, expected) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag);
    expect(resolveLanguage('system')).toBe(expected);
    expect(resolveLanguage('zh')).toBe('zh');
  });

  it.each([
    [1, '1 empty folder', 'Will create 1 new folder'],
    [3, '3 empty folders', 'Will create 3 new folders'],
    [0, '0 empty folders', 'Will create 0 new folders'],
  ])('English counts take the plural form, Chinese texts stay as they are (%i)', async (count, found, rich) => {
    expect(i18n.getFixedT('en', 'ai')('cleanup.found', { count })).toBe(`Found ${found}`);
    expect(i18n.getFixedT('zh', 'ai')('cleanup.found', { count })).toBe(`扫描到 ${count} 个空文件夹`);
    await i18n.changeLanguage('en');
    const { container } = render(<RichText ns="ai" i18nKey="organize.preview.foldersToCreate" values={{ count }} />);
    expect(container.textContent).toBe(rich);
    expect(container.querySelector('strong')?.textContent).toBe(String(count));
  });

  it('RichText makes only the count bold and never parses values as markup', async () => {
    await i18n.changeLanguage('zh');
    const { container } = render(<RichText ns="bookmarks" i18nKey="toolbar.selected" values={{ count: 3 }} />);
    expect(container.innerHTML).toBe('已选择 <strong>3</strong> 项');
    const hostile = render(<RichText ns="bookmarks" i18nKey="toolbar.selected" values={{ count: '<img src=x onerror=alert(1)>' }} />);
    expect(hostile.container.querySelector('img')).toBeNull();
    expect(hostile.container.textContent).toContain('<img src=x onerror=alert(1)>');
  });
});
