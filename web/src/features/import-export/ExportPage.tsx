// Placeholder until the screen is built.
export default function ExportPage() {
  return null;
}
