// Placeholder until the screen is built.
export default function SupportPage() {
  return null;
}
