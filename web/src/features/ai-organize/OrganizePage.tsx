// Placeholder until the screen is built.
export default function OrganizePage() {
  return null;
}
