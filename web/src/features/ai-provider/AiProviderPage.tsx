// Placeholder until the screen is built.
export default function AiProviderPage() {
  return null;
}
