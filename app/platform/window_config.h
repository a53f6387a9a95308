#pragma once

// The window "main" as the build configures it: what the windowed interface
// needs from the application's configuration. A plain value. Safe to share
// between threads once built.

#include <string>

namespace tessaravine::app {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Tessaravine";
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 600;
  bool center = true;
  // False: the window is made hidden (a start at login stays in the tray).
  bool visible = true;
};

}  // namespace tessaravine::app
