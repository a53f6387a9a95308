// Placeholder until the space switcher is built; the sidebar tells it
// whether it is collapsed.
export default function SpaceSwitcher(_props: { collapsed: boolean }) {
  return null;
}
