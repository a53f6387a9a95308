// Pure helpers that decide how an item looks; no React here so they test as tables.

// Start and end colour of each placeholder gradient.
export const GRADIENT_STOPS: [string, string][] = [
  ['#667eea', '#764ba2'],
  ['#f093fb', '#f5576c'],
  ['#4facfe', '#00f2fe'],
  ['#43e97b', '#38f9d7'],
  ['#fa709a', '#fee140'],
  ['#a8edea', '#fed6e3'],
  ['#d299c2', '#fef9d7'],
  ['#89f7fe', '#66a6ff'],
  ['#fddb92', '#d1fdff'],
  ['#a1c4fd', '#c2e9fb'],
];
export const FOLDER_STOPS: [string, string] = ['#fbbf24', '#f59e0b'];
const gradientOf = ([a, b]: [string, string]) => `linear-gradient(135deg, ${a} 0%, ${b} 100%)`;

export function hostnameOf(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return url;
  }
}

// h is kept exact (BigInt) while w wraps to 32 bits, so long URLs never lose precision.
export function urlGradient(url: string | null | undefined): string {
  return gradientOf(urlGradientStops(url));
}

export function urlGradientStops(url: string | null | undefined): [string, string] {
  if (!url) return FOLDER_STOPS;
  let h = 0n;
  for (let i = 0; i < url.length; i++) {
    const w = BigInt.asIntN(32, BigInt.asIntN(32, h) * 32n);
    h = BigInt(url.charCodeAt(i)) + w - h;
  }
  const abs = h < 0n ? -h : h;
  return GRADIENT_STOPS[Number(abs % 10n)];
}

// WCAG relative luminance and contrast ratio of two #rrggbb colours.
function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

export const LIGHT_INITIAL = '#ffffff';
export const DARK_INITIAL = '#0f172a';

// The placeholder's big letter: white where it stands out from both ends of
// the gradient (3:1, large bold text), else near-black.
export function initialColor(url: string | null | undefined): string {
  const stops = urlGradientStops(url);
  return Math.min(...stops.map((s) => contrastRatio(LIGHT_INITIAL, s))) >= 3 ? LIGHT_INITIAL : DARK_INITIAL;
}

export function urlInitial(url: string | null | undefined): string {
  if (!url) return 'F';
  let host: string;
  try {
    host = new URL(url).hostname;
  } catch {
    return 'B';
  }
  host = host.replace(/^www\./, '');
  if (!host) return 'B';
  return host.charAt(0).toUpperCase();
}

// Local calendar date as YYYY/MM/DD in every language.
export function formatCreatedDate(createdAt: string): string {
  const d = new Date(createdAt);
  if (Number.isNaN(d.getTime())) return '';
  const mm = String(d.getMonth() + 1).padStart(2, '0');
  const dd = String(d.getDate()).padStart(2, '0');
  return `${d.getFullYear()}/${mm}/${dd}`;
}
