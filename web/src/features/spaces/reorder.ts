// The list after moving the dragged entry so that it ends at position `to`; null when nothing changes.
export function moveToPosition<T extends { id: string }>(list: T[], draggedId: string | null, to: number): T[] | null {
  if (draggedId === null) return null;
  const from = list.findIndex((s) => s.id === draggedId);
  if (from < 0 || from === to) return null;
  const next = list.slice();
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}
