import { useCallback, useMemo, useState, type DragEvent, type MouseEvent } from 'react';
import type { Bookmark } from '@/api/types';
import { openBookmarkLink } from '@/platform/openLink';
import { DRAG_TYPE, dropPositionFor, makeDragPayload, readDragPayload, reorderTarget, type DropPosition } from './dragDrop';
import { useBookmarkViewStore } from '@/stores/bookmarkView';

export interface DragState {
  draggedId: string | null;
  overIndex: number | null;
  position: DropPosition;
  startIndex: number | null;
}

const NO_DRAG: DragState = { draggedId: null, overIndex: null, position: null, startIndex: null };

export interface ListActions {
  onReorder: (id: string, position: number) => void;
  onMoveToFolder: (ids: string[], folderId: string | null) => void;
  onEnterFolder: (id: string) => void;
  onToggleFavorite: (id: string) => void;
  onTagClick: (name: string) => void;
}

export function useListDrag(count: number, allowReorder: boolean, actions: ListActions) {
  const [drag, setDrag] = useState<DragState>(NO_DRAG);
  const clear = useCallback(() => setDrag(NO_DRAG), []);

  // Drops on the free area below the items put a single dragged item last.
  // One object per drag state, so rows that are already drawn skip re-rendering on scroll.
  return useMemo(() => {
    const areaHandlers = {
      onDragOver: (e: DragEvent) => {
        if (!allowReorder) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        setDrag((d) => (d.overIndex === count && d.position === 'above' ? d : { ...d, overIndex: count, position: 'above' }));
      },
      onDrop: (e: DragEvent) => {
        e.preventDefault();
        const payload = readDragPayload(e.dataTransfer.getData(DRAG_TYPE));
        clear();
        if (!allowReorder || !payload || payload.bookmarkIds.length !== 1) return;
        actions.onReorder(payload.bookmarkIds[0], count);
      },
    };
    return { drag, setDrag, clear, areaHandlers };
  }, [drag, clear, count, allowReorder, actions]);
}

export interface ItemWiring {
  draggable: boolean;
  isDragged: boolean;
  mark: DropPosition;
  handlers: {
    onDragStart: (e: DragEvent) => void;
    onDragOver: (e: DragEvent) => void;
    onDragLeave: (e: DragEvent) => void;
    onDrop: (e: DragEvent) => void;
    onDragEnd: () => void;
    onClick: (e: MouseEvent) => void;
    onDoubleClick: (e: MouseEvent) => void;
  };
}

// The gestures of one item, the same in every display mode.
export function useItemDrag(item: Bookmark, index: number, list: ReturnType<typeof useListDrag>, allowReorder: boolean, actions: ListActions): ItemWiring {
  const isEditMode = useBookmarkViewStore((s) => s.isEditMode);
  const toggleSelect = useBookmarkViewStore((s) => s.toggleSelect);
  const { drag, setDrag, clear } = list;
  const isFolder = item.isFolder;

  const positionAt = (e: DragEvent): DropPosition => {
    const rect = (e.currentTarget as HTMLElement).getBoundingClientRect();
    const pos = dropPositionFor(isFolder, e.clientY - rect.top, rect.height);
    // Outside the folder view only drops into a folder are taken.
    return allowReorder || pos === 'inside' ? pos : null;
  };

  return {
    draggable: !isEditMode,
    isDragged: drag.draggedId === item.id,
    mark: drag.overIndex === index ? drag.position : null,
    handlers: {
      onDragStart: (e) => {
        if (isEditMode) {
          e.preventDefault();
          return;
        }
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData(DRAG_TYPE, makeDragPayload(item.id, index));
        setDrag({ draggedId: item.id, overIndex: null, position: null, startIndex: index });
      },
      onDragOver: (e) => {
        e.stopPropagation();
        if (drag.startIndex === index) {
          setDrag((d) => (d.overIndex === null && d.position === null ? d : { ...d, overIndex: null, position: null }));
          return;
        }
        const pos = positionAt(e);
        if (pos === null) {
          setDrag((d) => (d.overIndex === null ? d : { ...d, overIndex: null, position: null }));
          return;
        }
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        setDrag((d) => (d.overIndex === index && d.position === pos ? d : { ...d, overIndex: index, position: pos }));
      },
      onDragLeave: () => {},
      onDrop: (e) => {
        e.preventDefault();
        e.stopPropagation();
        const position = drag.overIndex === index ? drag.position : positionAt(e);
        const payload = readDragPayload(e.dataTransfer.getData(DRAG_TYPE));
        clear();
        if (!payload || payload.bookmarkIds.length === 0) return;
        // A drop onto the dragged item itself is refused before any request.
        if (payload.bookmarkIds.includes(item.id)) return;
        if (isFolder && position === 'inside') {
          actions.onMoveToFolder(payload.bookmarkIds, item.id);
          return;
        }
        if (!allowReorder || position === null || payload.bookmarkIds.length !== 1) return;
        actions.onReorder(payload.bookmarkIds[0], reorderTarget(position, index, payload.sourceIndex));
      },
      onDragEnd: clear,
      onClick: (e) => {
        if (isEditMode) {
          toggleSelect(item.id);
          return;
        }
        // The second click of a double-click is not another opening.
        if (e.detail > 1) return;
        if (item.url) openBookmarkLink(item.url);
      },
      onDoubleClick: () => {
        if (!isEditMode && isFolder) actions.onEnterFolder(item.id);
      },
    },
  };
}
