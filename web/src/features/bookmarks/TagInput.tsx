import { Plus, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { TagWithCount } from '@/api';
import { mergeClassNames } from '@/platform/classNames';
import { tagColorForName } from '@/platform/colors';
import { useSpaceStore } from '@/stores/space';
import { safeColor } from '@/platform/safeColor';
import { addCreatedTag, canCreateTag, tagSuggestions } from './tagInputLogic';
import { useSpaceTags } from './useSpaceTags';

interface TagInputProps {
  value: string[];
  onChange: (names: string[]) => void;
  placeholder?: string;
  disabled?: boolean;
}

function dotColor(tags: TagWithCount[], name: string): string {
  return safeColor(tags.find((t) => t.name === name)?.color) ?? tagColorForName(name);
}

// The fixed texts here are Chinese in both interface languages.
export function TagInput({ value, onChange, placeholder = '输入标签名搜索或创建', disabled }: TagInputProps) {
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const { tags, loading } = useSpaceTags(spaceId);
  const [query, setQuery] = useState('');
  const [open, setOpenRaw] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const frameRef = useRef<HTMLDivElement>(null);

  const setOpen = (o: boolean) => {
    setOpenRaw(o);
    setHighlight(0);
  };

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (frameRef.current && !frameRef.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const suggestions = tagSuggestions(tags, value, query);
  const createRow = canCreateTag(tags, value, query);
  const optionCount = suggestions.length + (createRow ? 1 : 0);

  const finish = (names: string[]) => {
    onChange(names);
    setQuery('');
    setOpen(false);
    inputRef.current?.focus();
  };
  const pick = (name: string) => finish(value.includes(name) ? value : [...value, name]);
  const create = () => finish(addCreatedTag(value, query));

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (disabled) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      if (!open) setOpen(true);
      else if (optionCount > 0) setHighlight((h) => (h + 1) % optionCount);
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      if (optionCount > 0) setHighlight((h) => (h - 1 + optionCount) % optionCount);
    } else if (e.key === 'Enter') {
      // Never submits the surrounding form.
      e.preventDefault();
      if (!open || optionCount === 0) return;
      if (highlight < suggestions.length) pick(suggestions[highlight].name);
      else create();
    } else if (e.key === 'Backspace') {
      if (query === '' && value.length > 0) onChange(value.slice(0, -1));
    } else if (e.key === 'Escape') {
      if (open) {
        e.preventDefault();
        e.stopPropagation();
      }
      setOpen(false);
    }
  };

  return (
    <div ref={frameRef} className="relative">
      <div
        onClick={() => inputRef.current?.focus()}
        className={mergeClassNames(
          'flex min-h-[38px] flex-wrap items-center gap-1 rounded-md border border-slate-300 bg-white px-2 py-1 dark:border-slate-600 dark:bg-slate-800',
          open && 'border-blue-500 ring-1 ring-blue-500',
          disabled && 'opacity-50',
        )}
      >
        {value.map((name) => (
          <span key={name} data-testid="tag-chip" className="flex items-center gap-1 rounded bg-slate-100 px-1.5 py-0.5 text-xs dark:bg-slate-700">
            <span className="h-2 w-2 rounded-full" style={{ backgroundColor: dotColor(tags, name) }} />
            {name}
            {!disabled && (
              <button
                type="button"
                aria-label={`× ${name}`}
                onClick={(e) => {
                  e.stopPropagation();
                  onChange(value.filter((n) => n !== name));
                }}
                className="text-slate-400 hover:text-slate-700"
              >
                <X className="h-3 w-3" />
              </button>
            )}
          </span>
        ))}
        <input
          ref={inputRef}
          value={query}
          disabled={disabled}
          aria-label={placeholder}
          placeholder={value.length === 0 ? placeholder : undefined}
          onChange={(e) => {
            setQuery(e.target.value);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={onKey}
          className="min-w-[120px] flex-1 bg-transparent py-1 text-sm outline-none"
        />
      </div>
      {open && !disabled && (
        <div
          role="listbox"
          className="absolute left-0 right-0 z-[60] mt-1 max-h-48 overflow-y-auto rounded-md border border-slate-200 bg-white p-1 text-sm shadow-lg dark:border-slate-700 dark:bg-slate-900"
        >
          {loading ? (
            <div className="px-2 py-1.5 text-slate-400">加载中...</div>
          ) : (
            <>
              {suggestions.map((tag, i) => (
                <div
                  key={tag.id}
                  role="option"
                  aria-selected={highlight === i}
                  onMouseEnter={() => setHighlight(i)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => pick(tag.name)}
                  className={mergeClassNames('flex cursor-pointer items-center gap-2 rounded px-2 py-1.5', highlight === i && 'bg-slate-100 dark:bg-slate-800')}
                >
                  <span className="h-2 w-2 rounded-full" style={{ backgroundColor: safeColor(tag.color) ?? tagColorForName(tag.name) }} />
                  <span className="flex-1 truncate">{tag.name}</span>
                  <span className="text-xs text-slate-400">{tag.count}</span>
                </div>
              ))}
              {createRow && (
                <div
                  role="option"
                  aria-selected={highlight === suggestions.length}
                  onMouseEnter={() => setHighlight(suggestions.length)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={create}
                  className={mergeClassNames(
                    'flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-blue-600',
                    suggestions.length > 0 && 'mt-1 border-t border-slate-200 dark:border-slate-700',
                    highlight === suggestions.length && 'bg-slate-100 dark:bg-slate-800',
                  )}
                >
                  <Plus className="h-4 w-4" />
                  创建 "{query.trim()}"
                </div>
              )}
              {optionCount === 0 && <div className="px-2 py-1.5 text-slate-400">{query.trim() ? '没有匹配的标签' : '暂无标签'}</div>}
            </>
          )}
        </div>
      )}
    </div>
  );
}
