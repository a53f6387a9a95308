import { Fragment, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

// The texts holding "<strong>" around a number: only that tag becomes markup;
// the values are always put in as text, never parsed.
export function RichText({ i18nKey, values, ns }: { i18nKey: string; values: Record<string, string | number>; ns?: string | string[] }) {
  const { t } = useTranslation(ns);
  const placeholders: Record<string, string> = {};
  for (const name of Object.keys(values)) placeholders[name] = `{{${name}}}`;
  // A numeric count picks the plural form (English "_one"/"_other"); a number is safe to put in as it is.
  const count = typeof values.count === 'number' ? { count: values.count } : {};
  const template = t(i18nKey, { ...placeholders, ...count, interpolation: { escapeValue: false, skipOnVariables: true } });
  const fill = (segment: string): string => segment.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
  const parts: ReactNode[] = [];
  const pattern = /<strong>([\s\S]*?)<\/strong>/g;
  let last = 0;
  let match: RegExpExecArray | null;
  let index = 0;
  while ((match = pattern.exec(template)) !== null) {
    if (match.index > last) parts.push(<Fragment key={index++}>{fill(template.slice(last, match.index))}</Fragment>);
    parts.push(<strong key={index++}>{fill(match[1])}</strong>);
    last = match.index + match[0].length;
  }
  if (last < template.length) parts.push(<Fragment key={index++}>{fill(template.slice(last))}</Fragment>);
  return <>{parts}</>;
}
