#pragma once

#include "app/bridge.h"

namespace tessaravine::app {

// The framework services' own commands that the page calls:
//   plugin:autostart|is_enabled, plugin:autostart|enable, plugin:autostart|disable
//   plugin:process|restart
//   plugin:shell|open {path}        (http, https, mailto and tel addresses only)
//   plugin:dialog|open {title?, filters?}, plugin:dialog|save {title?, defaultPath?, filters?},
//   plugin:dialog|message {title?, message}
//   plugin:analytics|track_event {name, props?}
CommandRegistry plugin_commands();

// True for the addresses the page may have opened outside the window.
bool is_openable_address(std::string_view target);

}  // namespace tessaravine::app
