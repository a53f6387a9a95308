// Placeholder until the screen is built.
export default function BackupPage() {
  return null;
}
