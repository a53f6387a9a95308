#pragma once

// The window's side of the page bridge: the messages between the page's
// injected shim and the command bridge, with events queued until the page is
// ready. Everything here runs on the UI thread.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/ui.h"

namespace tessaravine::app {

// The window's side of the page bridge, apart from the web view itself. The
// page talks through the injected shim (kBridgeShim):
//   page -> native: {"kind":"invoke","id":N,"cmd":"...","args":{...}}
//                   {"kind":"ready"}
//                   {"kind":"result","id":N,"ok":bool,"value":V}
//                   {"kind":"open","url":"..."}  (a link for a new window)
//                   {"kind":"language","lang":"zh"}  (the interface's language)
//                   {"kind":"emitted"}  (a run of events was handed out)
//   native -> page: window.__TESSARAVINE_IPC__.resolve(id, ok, value)
//                   window.__TESSARAVINE_IPC__.emit(name, payload)
//                   window.__TESSARAVINE_IPC__.emitted()
//                   window.__TESSARAVINE_IPC__.evaluate(id, expression text)
// Events wait in a queue until the page has said it is ready, and while the
// page still runs the script of the events before them: a burst (an
// import's progress) never piles up in the page ahead of its other work.
// Everything here runs on the UI thread.
class PageBridge {
 public:
  explicit PageBridge(std::function<void(const std::string& script)> run_script) : run_script_(std::move(run_script)) {}

  void set_invoke(platform::Ui::PageInvoke invoke) { invoke_ = std::move(invoke); }
  // Gets the addresses the page wants opened in a new window.
  void set_link_opener(std::function<void(const std::string& url)> open) { open_link_ = std::move(open); }

  // A message posted by the page's script.
  void on_message(std::string_view text);
  // A new document is loading: events wait again until it is ready, and
  // scripts still running in the old one fail.
  void on_navigation();
  void deliver(const std::string& name, const std::string& payload_json);
  // Several events in their order, run as one script with those queued
  // before them: a burst of events (an import's progress) costs the page
  // one evaluation at a time, not one each.
  void deliver_all(std::vector<std::pair<std::string, std::string>> events);
  // Runs the expression `script` in the page once it is ready; `done` gets
  // the JSON text of its value (promises are awaited) or of the error.
  void evaluate(const std::string& script, std::function<void(bool ok, std::string json)> done);

  bool ready() const { return ready_; }
  // The interface's language as the page last reported it ("" before that).
  const std::string& language() const { return language_; }

 private:
  std::function<void(const std::string&)> run_script_;
  platform::Ui::PageInvoke invoke_;
  std::function<void(const std::string&)> open_link_;
  // Sends the queued events as one script, unless one is still running.
  void flush_events();

  bool ready_ = false;
  bool emitting_ = false;  // an events script has not reported back yet
  std::string language_;
  std::deque<std::pair<std::string, std::string>> queued_;
  std::deque<std::string> queued_scripts_;
  std::vector<long long> queued_ids_;  // scripts waiting for a ready page
  long long next_script_ = 1;
  std::map<long long, std::function<void(bool, std::string)>> scripts_;
};

// The script injected at document start: defines window.__TESSARAVINE__ with
// invoke(cmd, args) -> Promise and listen(event, handler) -> Promise of an
// unlisten function, and reports the page ready once its document is loaded.
// New windows (window.open, links with a target or opened with a modifier)
// never reach the web engine, which can't host them: their addresses go to
// the native side as "open" messages.
extern const char* const kBridgeShim;

// The scheme and address of the embedded interface: its home screen, "/",
// since the interface routes by path and knows no "/index.html".
inline constexpr const char* kPageScheme = "tessaravine";
inline constexpr const char* kPageUrl = "tessaravine://app/";

}  // namespace tessaravine::app
