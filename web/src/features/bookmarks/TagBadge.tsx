import type { MouseEvent } from 'react';
import type { Tag } from '@/api/types';
import { mergeClassNames } from '@/platform/classNames';
import { tagBadgeColorsForName } from '@/platform/colors';
import { safeColor } from '@/platform/safeColor';

function badgeClasses(name: string): string {
  const c = tagBadgeColorsForName(name);
  return `${c.bg} ${c.text} ${c.border}`;
}

interface TagBadgeProps {
  tag: Tag | string;
  onClick?: (name: string) => void;
  className?: string;
}

export function TagBadge({ tag, onClick, className }: TagBadgeProps) {
  const name = typeof tag === 'string' ? tag : tag.name;
  const color = typeof tag === 'string' ? null : safeColor(tag.color);
  const handle = onClick
    ? (e: MouseEvent) => {
        e.stopPropagation();
        onClick(name);
      }
    : undefined;
  return (
    <span
      onClick={handle}
      onDoubleClick={onClick ? (e) => e.stopPropagation() : undefined}
      title={name}
      style={color ? { backgroundColor: color, borderColor: color, color: '#ffffff' } : undefined}
      className={mergeClassNames(
        // A block box so a long name ends in an ellipsis, never cut mid-word.
        'inline-block min-w-0 max-w-[8rem] truncate rounded border px-1.5 py-0.5 align-middle text-xs font-medium leading-4',
        !color && badgeClasses(name),
        onClick && 'cursor-pointer hover:opacity-80',
        className,
      )}
    >
      {name}
    </span>
  );
}

// The first `max` chips (three), then "+N" for the rest. Without onTagClick
// (while selecting) a click on a chip is a click on its row.
export function TagChips({ tags, onTagClick, max = 3 }: { tags: Tag[] | undefined; onTagClick?: (name: string) => void; max?: number }) {
  if (!tags || tags.length === 0) return null;
  return (
    <span className="flex min-w-0 items-center gap-1">
      {tags.slice(0, max).map((t) => (
        <TagBadge key={t.id} tag={t} onClick={onTagClick} />
      ))}
      {tags.length > max && <span className="shrink-0 text-xs text-slate-400">+{tags.length - max}</span>}
    </span>
  );
}
