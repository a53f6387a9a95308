// Placeholder until the screen is built.
export default function FolderSettingsPage() {
  return null;
}
