#pragma once

// The framework services' commands that the page may call (autostart, restart,
// opener, dialogs, updater, analytics) and the window's grants for them. The
// grant and scope checks are pure; the bodies run on the runtime's workers
// like every command.

#include "app/commands/bridge.h"
#include "app/commands/link_checks.h"

namespace tessaravine::app {

// The framework services' own commands that the page calls:
//   plugin:autostart|is_enabled, plugin:autostart|enable, plugin:autostart|disable
//   plugin:process|restart
//   plugin:opener|open_url {url}    (the opener's scope: http, https, mailto, tel)
//   plugin:shell|open {path}        (the shell's pattern)
//   plugin:dialog|open {title?, filters?}, plugin:dialog|save {title?, defaultPath?, filters?},
//   plugin:dialog|message {title?, message}
//   plugin:updater|check, plugin:updater|download_and_install {onEvent, rid}
//     (each progress message is emitted to the page as the event named by
//     the text `onEvent`)
//   plugin:analytics|track_event {name, props?}
CommandRegistry plugin_commands();

// The window's grants: true for the "plugin:" commands the page may call.
// Every other one is refused before any handler runs.
bool plugin_command_granted(std::string_view name);

}  // namespace tessaravine::app
