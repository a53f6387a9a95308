// Placeholder until the screen is built.
export default function LegalPage() {
  return null;
}
