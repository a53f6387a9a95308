import { ExternalLink, Folder, FolderOpen, Search, X } from 'lucide-react';
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { shortcutLabel } from '@/platform/keys';
import { Tooltip } from '@/components';
import { useNavigate } from 'react-router';
import { getBookmarkPaths, searchBookmarks, type Bookmark, type PathEntry } from '@/api';
import { mergeClassNames } from '@/platform/classNames';
import { trackEvent } from '@/platform/analytics';
import { openBookmarkLink } from '@/platform/openLink';
import { useSpaceStore } from '@/stores/space';
import { useBookmarkViewStore } from '@/stores/bookmarkView';
import { splitMatches } from './highlight';

const DEBOUNCE_MS = 300;
const LIMIT = 20;

function Marked({ text, query }: { text: string; query: string }) {
  return (
    <>
      {splitMatches(text, query).map((p, i) =>
        p.match ? (
          <mark key={i} className="rounded-sm bg-yellow-200 text-inherit dark:bg-yellow-600/60">
            {p.text}
          </mark>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </>
  );
}

export default function SearchPalette() {
  const { t } = useTranslation('search');
  const navigate = useNavigate();
  const spaceId = useSpaceStore((s) => s.currentSpaceId);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<Bookmark[]>([]);
  const [open, setOpen] = useState(false);
  const [searching, setSearching] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [failedIcons, setFailedIcons] = useState<Set<string>>(() => new Set());
  const [paths, setPaths] = useState<Record<string, PathEntry[]>>({});
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const seq = useRef(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  // The input keeps the focus; the highlighted row is its active descendant.
  const listId = useId();
  const optionId = (i: number) => `${listId}-option-${i}`;

  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key === 'k') {
        e.preventDefault();
        inputRef.current?.focus();
        setOpen(true);
      }
    };
    const onDown = (e: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onDown);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onDown);
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  const run = async (text: string) => {
    // Each search has its number; a reply that a newer search overtook is dropped.
    const mine = ++seq.current;
    const live = () => mine === seq.current;
    if (!text.trim() || !spaceId) {
      setResults([]);
      setPaths({});
      setSearching(false);
      return;
    }
    setSearching(true);
    try {
      const found = await searchBookmarks(spaceId, { query: text, includeFolders: true, limit: LIMIT });
      if (!live()) return;
      setResults(found);
      setHighlight(0);
      trackEvent('search_performed', { results_count: found.length });
      if (found.length > 0) {
        const p = await getBookmarkPaths(found.map((b) => b.id));
        if (live()) setPaths(p);
      } else setPaths({});
    } catch (err) {
      if (!live()) return;
      console.error('搜索失败:', err);
      setResults([]);
      setPaths({});
    }
    if (live()) setSearching(false);
  };

  const change = (text: string) => {
    setQuery(text);
    setOpen(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => void run(text), DEBOUNCE_MS);
  };

  const reset = () => {
    if (timer.current) clearTimeout(timer.current);
    seq.current++;
    setOpen(false);
    setQuery('');
    setResults([]);
    setPaths({});
    setSearching(false);
  };

  const showFolder = (folderId: string) => {
    const s = useBookmarkViewStore.getState();
    s.setViewMode('folder');
    s.setCurrentFolder(folderId);
    navigate('/');
  };

  const openResult = (b: Bookmark) => {
    if (b.isFolder) showFolder(b.id);
    else if (b.url) openBookmarkLink(b.url);
    reset();
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!open || results.length === 0) {
      if (e.key === 'Escape') {
        setOpen(false);
        inputRef.current?.blur();
      }
      return;
    }
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setHighlight((h) => (h + 1) % results.length);
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((h) => (h - 1 + results.length) % results.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const b = results[highlight];
      if (b) openResult(b);
    } else if (e.key === 'Escape') {
      setOpen(false);
      inputRef.current?.blur();
    }
  };

  const showDrop = open && (query !== '' || results.length > 0);
  const listed = showDrop && !searching && results.length > 0;

  // The highlighted row stays in sight as the arrows move it.
  const shownOption = listed ? optionId(highlight) : null;
  useEffect(() => {
    if (shownOption) document.getElementById(shownOption)?.scrollIntoView?.({ block: 'nearest' });
  }, [shownOption]);

  return (
    <div ref={rootRef} className="relative w-full max-w-xl">
      <div className="flex items-center gap-2 rounded-lg border border-gray-200 bg-gray-50 px-3 dark:border-slate-700 dark:bg-slate-800">
        <Search className="h-4 w-4 shrink-0 text-gray-400" />
        <input
          ref={inputRef}
          value={query}
          onChange={(e) => change(e.target.value)}
          onFocus={() => query && setOpen(true)}
          onKeyDown={onKey}
          placeholder={t('placeholder')}
          aria-label={t('placeholder')}
          role="combobox"
          aria-expanded={showDrop}
          aria-autocomplete="list"
          aria-controls={listed ? listId : undefined}
          aria-activedescendant={listed && results[highlight] ? optionId(highlight) : undefined}
          className="h-9 min-w-0 flex-1 bg-transparent text-sm outline-none"
        />
        {query ? (
          <button
            type="button"
            aria-label={t('common:actions.clearAll')}
            onClick={() => {
              reset();
              inputRef.current?.focus();
            }}
            className="rounded p-0.5 text-gray-400 hover:text-gray-600"
          >
            <X className="h-4 w-4" />
          </button>
        ) : (
          <kbd className="hidden shrink-0 rounded border border-gray-300 px-1.5 text-xs text-gray-400 sm:inline dark:border-slate-600">
            {shortcutLabel('K')}
          </kbd>
        )}
      </div>
      {showDrop && (
        <div
          className="absolute left-0 right-0 z-50 mt-1 rounded-lg border border-gray-200 bg-white shadow-lg dark:border-slate-700 dark:bg-slate-900"
          data-testid="search-dropdown"
        >
          {searching ? (
            <div className="px-4 py-3 text-sm text-gray-400">{t('searching')}</div>
          ) : results.length === 0 ? (
            query.trim() ? (
              <div className="px-4 py-3 text-sm text-gray-400">{t('noResults')}</div>
            ) : null
          ) : (
            <ul id={listId} role="listbox" aria-label={t('placeholder')} className="max-h-80 overflow-y-auto p-1">
              {results.map((b, i) => {
                const path = paths[b.id] ?? [];
                return (
                  <li
                    key={b.id}
                    id={optionId(i)}
                    role="option"
                    aria-selected={i === highlight}
                    data-testid="search-result"
                    onMouseEnter={() => setHighlight(i)}
                    onClick={() => openResult(b)}
                    className={mergeClassNames(
                      'group flex cursor-pointer items-start gap-3 rounded-md px-3 py-2',
                      i === highlight && 'bg-blue-50 dark:bg-slate-800',
                    )}
                  >
                    <span className="mt-0.5 shrink-0">
                      {b.isFolder ? (
                        <Folder className="h-4 w-4 fill-yellow-400 text-yellow-500" />
                      ) : b.favicon && !failedIcons.has(b.id) ? (
                        <img src={b.favicon} alt="" className="h-4 w-4" onError={() => setFailedIcons((s) => new Set(s).add(b.id))} />
                      ) : (
                        <ExternalLink className="h-4 w-4 text-gray-400" />
                      )}
                    </span>
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm font-medium">{b.title ? <Marked text={b.title} query={query} /> : t('bookmarks:noTitle')}</span>
                      {b.description && (
                        <span className="block truncate text-xs text-gray-500">
                          <Marked text={b.description} query={query} />
                        </span>
                      )}
                      {b.url && (
                        <span className="block truncate text-xs text-gray-400">
                          <Marked text={b.url} query={query} />
                        </span>
                      )}
                      {path.length > 0 && (
                        <span className="mt-0.5 flex items-center gap-1 text-xs text-gray-400">
                          <Folder className="h-3 w-3" />
                          <span className="truncate">{path.map((p) => p.title).join(' / ')}</span>
                        </span>
                      )}
                    </span>
                    {!b.isFolder && b.parentId && (
                      <Tooltip content={t('openLocation')}>
                        <button
                          type="button"
                          tabIndex={-1}
                          aria-label={t('openLocation')}
                          onClick={(e) => {
                            e.stopPropagation();
                            showFolder(b.parentId!);
                            reset();
                          }}
                          className={mergeClassNames(
                            'hidden shrink-0 rounded p-1 text-gray-500 hover:bg-gray-200 group-hover:block dark:hover:bg-slate-700',
                            i === highlight && 'block',
                          )}
                        >
                          <FolderOpen className="h-4 w-4" />
                        </button>
                      </Tooltip>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
