#pragma once

#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/platform/posix_env.h"
#include "app/platform/ui.h"

namespace tessaravine::app::platform {

// The windowed interface: wxWidgets with the window "main" showing the
// embedded page in a web view, the tray icon, dialogs and notifications
// (installed into `env`). Call once, on the main thread, with a display.
Result<std::unique_ptr<Ui>, std::string> make_wx_ui(int& argc, char** argv, const AppContext& context,
                                                    PosixEnv& env);

}  // namespace tessaravine::app::platform
