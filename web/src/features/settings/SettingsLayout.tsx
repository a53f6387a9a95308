import { Outlet } from "react-router";

// Placeholder frame until the settings screen is built: shows the child route.
export default function SettingsLayout() {
  return <Outlet />;
}
