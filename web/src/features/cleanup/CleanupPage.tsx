// Placeholder until the screen is built.
export default function CleanupPage() {
  return null;
}
