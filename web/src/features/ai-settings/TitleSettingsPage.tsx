// Placeholder until the screen is built.
export default function TitleSettingsPage() {
  return null;
}
