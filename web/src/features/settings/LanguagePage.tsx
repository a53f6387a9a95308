// Placeholder until the screen is built.
export default function LanguagePage() {
  return null;
}
