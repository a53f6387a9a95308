// Placeholder until the screen is built.
export default function SearchPalette() {
  return null;
}
