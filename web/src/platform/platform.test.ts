import { afterEach, describe, expect, it, vi } from 'vitest';
import { hashName, tagColorChoices, tagColorForName, tagDotClassForName, tagBadgeColorsForName } from './colors';
import { openExternalUrl } from './opener';
import { trackEvent } from './analytics';
import { mergeClassNames } from './classNames';
import { shortcutLabel } from './keys';

afterEach(() => vi.restoreAllMocks());

describe('hashName', () => {
  it.each([
    ['', 0],
    ['abc', 15],
  ])('%j gives %i', (name, index) => {
    expect(hashName(name)).toBe(index);
  });

  it('wraps to 32 bits and takes |h| in a wider type', () => {
    // This name's h wraps to exactly -2^31; |h| mod 17 is 9.
    expect(hashName('t108786}yl')).toBe(9);
    expect(hashName('a long tag name that overflows many times')).toBeGreaterThanOrEqual(0);
  });

  it('picks the same family for badges, dots and the tag input', () => {
    for (const name of ['react', 'React', '读书', 'x']) {
      const i = hashName(name);
      expect(tagColorForName(name)).toBe(tagColorChoices[i].value);
      expect(tagDotClassForName(name)).toBe(`bg-${tagColorChoices[i].name}-400`);
      expect(tagBadgeColorsForName(name).bg).toContain(`bg-${tagColorChoices[i].name}-100`);
    }
    expect(hashName('abc')).not.toBe(hashName('ABC'));
  });
});

describe('openExternalUrl', () => {
  it('opens only http, https, mailto and tel links', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,x', ' JAVASCRIPT:x']) await openExternalUrl(url);
    expect(open).not.toHaveBeenCalled();
    await openExternalUrl('https://example.org/');
    expect(open).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener,noreferrer');
  });

  it('uses the shell command in the desktop and falls back to a new window when it is refused', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const invoke = vi.fn().mockResolvedValue(null);
    window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
    await openExternalUrl('mailto:a@b.c');
    expect(invoke).toHaveBeenCalledWith('plugin:shell|open', { path: 'mailto:a@b.c' });
    expect(open).not.toHaveBeenCalled();
    invoke.mockRejectedValue('not allowed');
    await openExternalUrl('tel:123');
    expect(open).toHaveBeenCalledWith('tel:123', '_blank', 'noopener,noreferrer');
  });
});

describe('trackEvent', () => {
  it('issues nothing in a browser and never fails the caller in the desktop', async () => {
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(() => trackEvent('app_launched')).not.toThrow();
    const invoke = vi.fn().mockRejectedValue('down');
    window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
    trackEvent('theme_changed', { theme: 'dark' });
    trackEvent('app_launched');
    expect(invoke.mock.calls).toEqual([
      ['plugin:analytics|track_event', { name: 'theme_changed', props: { theme: 'dark' } }],
      ['plugin:analytics|track_event', { name: 'app_launched' }],
    ]);
    await Promise.resolve();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith('[Analytics] Tracking failed:', 'down');
  });
});

it('mergeClassNames keeps the later of two conflicting utilities', () => {
  expect(mergeClassNames('px-2 text-sm', false, 'px-4')).toBe('text-sm px-4');
});

describe('links in the window', () => {
  it('sends _blank links to the shell, Ctrl/Shift clicks to the opener, and leaves the rest', async () => {
    const { handleOutsideLinks } = await import('./opener');
    const invoke = vi.fn().mockResolvedValue(null);
    window.__TESSARAVINE__ = { invoke, listen: vi.fn() };
    const stop = handleOutsideLinks();
    document.body.innerHTML = `<a id="blank" target="_blank" href="https://a.example/">a</a>
      <a id="plain" href="https://b.example/">b</a><a id="file" target="_blank" href="file:///etc/hosts">c</a>`;
    const click = (id: string, init: MouseEventInit = {}) => {
      const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
      document.getElementById(id)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(click('blank')).toBe(true);
    expect(click('plain', { ctrlKey: true })).toBe(true);
    expect(click('file')).toBe(false);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
    expect(invoke.mock.calls).toEqual(
      expect.arrayContaining([
        ['plugin:shell|open', { path: 'https://a.example/' }],
        ['plugin:opener|open_url', { url: 'https://b.example/' }],
      ]),
    );
    stop();
    document.body.innerHTML = '';
  });
});

describe('shortcutLabel', () => {
  it.each([
    ['Linux x86_64', 'Ctrl+K'],
    ['Win32', 'Ctrl+K'],
    ['MacIntel', '⌘K'],
  ])('on %s reads %s', (platform, label) => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
    expect(shortcutLabel('K')).toBe(label);
  });
});
