import type { MouseEvent } from 'react'
import type { Tag } from '@/api/types'
import { mergeClassNames } from '@/platform/classNames'
import { tagBadgeColorsForName } from '@/platform/colors'
import { safeColor } from './tagColors'

function badgeClasses(name: string): string {
  const c = tagBadgeColorsForName(name)
  return `${c.bg} ${c.text} ${c.border}`
}

interface TagBadgeProps {
  tag: Tag | string
  onClick?: (name: string) => void
  className?: string
}

export function TagBadge({ tag, onClick, className }: TagBadgeProps) {
  const name = typeof tag === 'string' ? tag : tag.name
  const color = typeof tag === 'string' ? null : safeColor(tag.color)
  const handle = onClick
    ? (e: MouseEvent) => {
        e.stopPropagation()
        onClick(name)
      }
    : undefined
  return (
    <span
      onClick={handle}
      onDoubleClick={onClick ? (e) => e.stopPropagation() : undefined}
      style={color ? { backgroundColor: color, borderColor: color, color: '#ffffff' } : undefined}
      className={mergeClassNames(
        'inline-flex max-w-[8rem] items-center truncate rounded border px-1.5 py-0.5 text-xs font-medium',
        !color && badgeClasses(name),
        onClick && 'cursor-pointer hover:opacity-80',
        className,
      )}
    >
      {name}
    </span>
  )
}

// The first three chips, then "+N" for the rest.
export function TagChips({ tags, onTagClick }: { tags: Tag[] | undefined; onTagClick: (name: string) => void }) {
  if (!tags || tags.length === 0) return null
  return (
    <span className="flex min-w-0 items-center gap-1">
      {tags.slice(0, 3).map((t) => (
        <TagBadge key={t.id} tag={t} onClick={onTagClick} />
      ))}
      {tags.length > 3 && <span className="text-xs text-slate-400">+{tags.length - 3}</span>}
    </span>
  )
}
