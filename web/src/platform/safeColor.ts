// Stored colours reach the page only as style values, and only when they are plain hex texts.
export function safeColor(color: string | null | undefined): string | null {
  return color && /^#[0-9a-fA-F]{3,8}$/.test(color) ? color : null;
}
