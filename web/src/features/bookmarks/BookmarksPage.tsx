// Placeholder until the screen is built.
export default function BookmarksPage() {
  return null;
}
