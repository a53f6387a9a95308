// Placeholder until the screen is built.
export default function AiPage() {
  return null;
}
