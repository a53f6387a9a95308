// Placeholder until the screen is built.
export default function StartupPage() {
  return null;
}
