// Placeholder until the screen is built.
export default function SpaceDialogs() {
  return null;
}
