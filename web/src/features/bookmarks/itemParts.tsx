import { Check, ExternalLink, Folder, Heart } from 'lucide-react';
import { useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { Bookmark } from '@/api/types';
import { mergeClassNames } from '@/platform/classNames';
import { initialColor, urlGradient, urlInitial } from './itemVisuals';

export function ItemIcon({ item, size }: { item: Bookmark; size: number }) {
  const [failed, setFailed] = useState(false);
  const style = { width: size, height: size };
  if (item.isFolder) return <Folder style={style} className="shrink-0 fill-yellow-400 text-yellow-500" />;
  if (item.favicon) {
    // A favicon that does not load shows the site's letter, not a gap.
    if (failed)
      return (
        <span
          data-testid="favicon-letter"
          aria-hidden
          style={{ ...style, fontSize: Math.round(size * 0.6) }}
          className="flex shrink-0 items-center justify-center rounded-sm bg-slate-200 font-semibold leading-none text-slate-700 dark:bg-slate-700 dark:text-slate-100"
        >
          {urlInitial(item.url)}
        </span>
      );
    return <img src={item.favicon} alt="" style={style} className="shrink-0 rounded-sm" onError={() => setFailed(true)} />;
  }
  return <ExternalLink style={style} className="shrink-0 text-slate-400" />;
}

export function SelectBox({ checked, onToggle }: { checked: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      onClick={(e: MouseEvent) => {
        e.stopPropagation();
        onToggle();
      }}
      className={mergeClassNames(
        'flex h-4 w-4 shrink-0 items-center justify-center rounded border',
        checked ? 'border-blue-600 bg-blue-600 text-white' : 'border-slate-400 bg-white dark:bg-slate-800',
      )}
    >
      {checked && <Check className="h-3 w-3" />}
    </button>
  );
}

export function FavoriteButton({ item, onToggle, round }: { item: Bookmark; onToggle: (id: string) => void; round?: boolean }) {
  const { t } = useTranslation();
  const fav = !!item.isFavorite;
  const label = fav ? t('common:actions.unfavorite') : t('common:actions.favorite');
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={fav}
      onClick={(e) => {
        e.stopPropagation();
        onToggle(item.id);
      }}
      onDoubleClick={(e) => e.stopPropagation()}
      className={mergeClassNames(
        'shrink-0 p-1 transition-opacity',
        fav ? 'opacity-100' : 'opacity-0 group-hover:opacity-100 focus:opacity-100',
        round && 'rounded-full bg-white/90 shadow dark:bg-slate-900/80',
      )}
    >
      <Heart className={mergeClassNames('h-4 w-4', fav ? 'fill-red-500 text-red-500' : 'text-slate-400')} />
    </button>
  );
}

export function CardPlaceholder({ item }: { item: Bookmark }) {
  const [failed, setFailed] = useState(false);
  return (
    <div className="flex h-full w-full items-center justify-center rounded-t-lg" style={{ background: urlGradient(item.url) }}>
      {item.isFolder ? (
        <Folder className="h-12 w-12 fill-white/90 text-white/90 drop-shadow" />
      ) : item.favicon && !failed ? (
        <span className="rounded-lg bg-white/40 p-2 shadow">
          <img src={item.favicon} alt="" className="h-10 w-10 rounded" onError={() => setFailed(true)} />
        </span>
      ) : (
        <span className="text-4xl font-bold" style={{ color: initialColor(item.url) }}>
          {urlInitial(item.url)}
        </span>
      )}
    </div>
  );
}
