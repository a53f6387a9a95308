/*
 * Finds the window module beside the running executable, loads it and passes the caller's
 * arguments on to its entry point. A failure before that call comes back as an error text.
 */
#include <dlfcn.h>

#include <filesystem>

#include "app/platform/wx_ui.h"

namespace tessaravine::app::platform {

Result<WxUiParts, std::string> load_wx_ui(int& argc, char** argv, const WindowConfig& window, const PageSource& page) {
  std::error_code error;
  // The link names the real executable, so the working directory plays no part.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "cannot find the program's folder: " + error.message();
  const auto module = exe.parent_path() / kWxUiModule;
  // Kept loaded for the life of the process.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves undefined functions during loading, so a missing one ends here.
  if (handle == nullptr) return std::string("cannot load the window module: ") + dlerror();
  auto make = reinterpret_cast<MakeWxUiFunction>(dlsym(handle, kWxUiEntry));
  if (make == nullptr) return std::string("the window module has no entry point: ") + dlerror();
  return make(argc, argv, window, page);
}

}  // namespace tessaravine::app::platform
