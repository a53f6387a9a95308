// Placeholder until the screen is built.
export default function TagsSettingsPage() {
  return null;
}
