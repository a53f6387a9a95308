#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/platform/ui.h"

namespace tessaravine::app {

// The window's side of the page bridge, apart from the web view itself. The
// page talks through the injected shim (kBridgeShim):
//   page -> native: {"kind":"invoke","id":N,"cmd":"...","args":{...}}
//                   {"kind":"ready"}
//   native -> page: window.__TESSARAVINE_IPC__.resolve(id, ok, value)
//                   window.__TESSARAVINE_IPC__.emit(name, payload)
// Events wait in a queue until the page has said it is ready. Everything
// here runs on the UI thread.
class PageBridge {
 public:
  explicit PageBridge(std::function<void(const std::string& script)> run_script)
      : run_script_(std::move(run_script)) {}

  void set_invoke(platform::Ui::PageInvoke invoke) { invoke_ = std::move(invoke); }

  // A message posted by the page's script.
  void on_message(std::string_view text);
  // A new document is loading: events wait again until it is ready.
  void on_navigation() { ready_ = false; }
  void deliver(const std::string& name, const std::string& payload_json);

  bool ready() const { return ready_; }

 private:
  std::function<void(const std::string&)> run_script_;
  platform::Ui::PageInvoke invoke_;
  bool ready_ = false;
  std::deque<std::pair<std::string, std::string>> queued_;
};

// The script injected at document start: defines window.__TESSARAVINE__ with
// invoke(cmd, args) -> Promise and listen(event, handler) -> Promise of an
// unlisten function, and reports the page ready once its document is loaded.
extern const char* const kBridgeShim;

// The page the window shows while the web front end is not built in.
extern const char* const kBuiltinPage;

// The scheme and address of the embedded interface.
inline constexpr const char* kPageScheme = "tessaravine";
inline constexpr const char* kPageUrl = "tessaravine://app/index.html";

}  // namespace tessaravine::app
