#include "app/platform/page_bridge.h"

#include <nlohmann/json.hpp>

namespace tessaravine::app {

namespace {
std::string js_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

void PageBridge::on_message(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;
  const std::string kind = message.value("kind", std::string{});
  if (kind == "ready") {
    ready_ = true;
    while (!queued_.empty()) {
      auto [name, payload] = std::move(queued_.front());
      queued_.pop_front();
      deliver(name, payload);
    }
    return;
  }
  if (kind != "invoke") return;
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_number_integer() || cmd == message.end() || !cmd->is_string()) return;
  const long long call_id = id->get<long long>();
  auto args = message.find("args");
  std::string args_json = args == message.end() ? "{}" : args->dump();
  if (!invoke_) {
    run_script_("window.__TESSARAVINE_IPC__.resolve(" + std::to_string(call_id) + ", false, " +
                js_string("the application is not ready") + ");");
    return;
  }
  auto run_script = run_script_;
  invoke_(cmd->get<std::string>(), std::move(args_json), [run_script, call_id](bool ok, std::string value) {
    run_script("window.__TESSARAVINE_IPC__.resolve(" + std::to_string(call_id) + ", " + (ok ? "true" : "false") +
               ", " + value + ");");
  });
}

void PageBridge::deliver(const std::string& name, const std::string& payload_json) {
  if (!ready_) {
    queued_.emplace_back(name, payload_json);
    return;
  }
  run_script_("window.__TESSARAVINE_IPC__.emit(" + js_string(name) + ", " + payload_json + ");");
}

const char* const kBridgeShim = R"JS(
(function () {
  if (window.__TESSARAVINE__) return;
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;
  function channel() {
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessaravine_ipc)
      return window.webkit.messageHandlers.tessaravine_ipc;
    if (window.tessaravine_ipc) return window.tessaravine_ipc;
    if (window.chrome && window.chrome.webview) return window.chrome.webview;
    return null;
  }
  function post(message) { channel().postMessage(JSON.stringify(message)); }
  window.__TESSARAVINE_IPC__ = {
    resolve: function (id, ok, value) {
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value); else call.reject(value);
    },
    emit: function (name, payload) {
      var handlers = listeners.get(name);
      if (!handlers) return;
      Array.from(handlers).forEach(function (handler) {
        try { handler({ event: name, payload: payload }); } catch (e) { console.error(e); }
      });
    }
  };
  window.__TESSARAVINE__ = {
    invoke: function (cmd, args) {
      return new Promise(function (resolve, reject) {
        var id = nextId++;
        pending.set(id, { resolve: resolve, reject: reject });
        post({ kind: "invoke", id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      });
    },
    listen: function (name, handler) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(handler);
      return Promise.resolve(function () { var set = listeners.get(name); if (set) set.delete(handler); });
    }
  };
  function ready() { post({ kind: "ready" }); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
})();
)JS";

const char* const kBuiltinPage = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tessaravine</title>
<style>
  body { font-family: "Noto Sans", "Noto Sans CJK SC", sans-serif; margin: 0; background: #f4f1ea; color: #2d2a26; }
  header { background: #3a6b4f; color: #fff; padding: 28px 40px; }
  header h1 { margin: 0; font-size: 30px; }
  main { padding: 24px 40px; }
  section { background: #fff; border-radius: 10px; padding: 18px 22px; margin-bottom: 18px; box-shadow: 0 1px 3px #0002; }
  h2 { font-size: 17px; margin: 0 0 10px; color: #3a6b4f; }
  pre { background: #f0ede6; padding: 10px; border-radius: 6px; white-space: pre-wrap; word-break: break-all; }
</style>
</head>
<body>
<header><h1>Tessaravine</h1><div>Local bookmark manager</div></header>
<main>
  <section><h2>Launch at login</h2><pre id="command">asking…</pre></section>
  <section><h2>Last browser notice</h2><pre id="event">none yet</pre></section>
</main>
<script>
  var bridge = window.__TESSARAVINE__;
  bridge.invoke("plugin:autostart|is_enabled", {}).then(function (enabled) {
    document.getElementById("command").textContent = enabled ? "enabled" : "disabled";
  }, function (error) {
    document.getElementById("command").textContent = "failed: " + JSON.stringify(error);
  });
  bridge.listen("native-host-event", function (event) {
    document.getElementById("event").textContent = JSON.stringify(event.payload);
  });
</script>
</body>
</html>
)HTML";

}  // namespace tessaravine::app
