// Placeholder until the screen is built.
export default function BrowserAccessPage() {
  return null;
}
