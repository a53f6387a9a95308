export type DropPosition = 'above' | 'below' | 'inside' | null;

export const DRAG_TYPE = 'application/json';

export interface DragPayload {
  bookmarkIds: string[];
  sourceIndex: number;
}

export function makeDragPayload(id: string, index: number): string {
  return JSON.stringify({ bookmarkIds: [id], sourceIndex: index });
}

// Missing or malformed payloads read as null so callers do nothing.
export function readDragPayload(text: string | null | undefined): DragPayload | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const ids = Array.isArray(v.bookmarkIds) ? v.bookmarkIds.filter((x): x is string => typeof x === 'string') : [];
  const sourceIndex = typeof v.sourceIndex === 'number' ? v.sourceIndex : -1;
  return { bookmarkIds: ids, sourceIndex };
}

export function dropPositionFor(isFolder: boolean, y: number, height: number): DropPosition {
  if (isFolder) {
    if (y < 0.25 * height) return 'above';
    if (y > 0.75 * height) return 'below';
    return 'inside';
  }
  return y < 0.5 * height ? 'above' : 'below';
}

// The index the dragged item takes among its siblings, counted without itself.
export function reorderTarget(position: DropPosition, index: number, sourceIndex: number): number {
  const fromAbove = sourceIndex >= 0 && sourceIndex < index;
  if (position === 'below') return fromAbove ? index : index + 1;
  return fromAbove ? index - 1 : index;
}
