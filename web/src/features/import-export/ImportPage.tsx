// Placeholder until the screen is built.
export default function ImportPage() {
  return null;
}
