import { describe, expect, it, beforeEach } from 'vitest';
import { render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import i18n from '@/i18n';
import { TooltipProvider } from '@/components/Tooltip';
import { SettingsNav } from './SettingsLayout';

const showAt = (path: string, desktop: boolean) =>
  render(
    <MemoryRouter initialEntries={[path]}>
      <TooltipProvider>
        <Routes>
          <Route path="/settings" element={<SettingsNav isDesktop={desktop} />}>
            <Route path="*" element={null} />
          </Route>
        </Routes>
      </TooltipProvider>
    </MemoryRouter>,
  );

describe('settings navigation', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en');
  });

  // In a browser tab the desktop-only entries sit inside a tooltip trigger,
  // which must not turn their class into text of a function.
  it.each([
    ['browser tab', false],
    ['window', true],
  ])('every entry keeps its styling in a %s', (_name, desktop) => {
    showAt('/settings/about', desktop);
    const links = screen.getAllByRole('link');
    expect(links.length).toBeGreaterThan(5);
    for (const link of links) {
      const cls = link.getAttribute('class') ?? '';
      expect(cls).toMatch(/^flex items-center gap-2 rounded-md/);
      expect(cls).not.toMatch(/=>|isActive|function/);
    }
    const about = screen.getByRole('link', { name: 'About' });
    expect(about.className).toContain('bg-blue-50');
    const backup = screen.getByRole('link', { name: /Backup/ });
    expect(backup.className).not.toContain('bg-blue-50');
    expect(backup.className.includes('opacity-50')).toBe(!desktop);
  });
});
