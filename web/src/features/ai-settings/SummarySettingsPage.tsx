// Placeholder until the screen is built.
export default function SummarySettingsPage() {
  return null;
}
