/*
 * Carries calls, events and scripts between the native side and the web page. Messages from the
 * page enter through on_message; what goes to the page leaves as script text through run_script_.
 * Events and scripts wait in queues until the page reports ready, and after that each batch of
 * events waits until the page has acknowledged the one before. kBridgeShim is the page's half and
 * defines the window objects that the generated scripts call. The bridge takes no lock, so calls
 * on it must not overlap.
 */
#include "app/platform/page_bridge.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shared/json/writer.h"

namespace tessaravine::app {

namespace {
// JSON quoting also makes a valid JavaScript string literal, so quotes or newlines in the text
// can't break the script around it.
std::string js_string(const std::string& text) { return json::value_to_text(text); }
}  // namespace

void PageBridge::on_message(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;
  const std::string kind = message.value("kind", std::string{});
  if (kind == "ready") {
    // Set before the flush, which sends nothing while the page is not ready. Waiting events go out
    // ahead of waiting scripts.
    ready_ = true;
    flush_events();
    while (!queued_scripts_.empty()) {
      run_script_(queued_scripts_.front());
      queued_scripts_.pop_front();
    }
    // These scripts have now been sent, so a later navigation must fail them instead of keeping
    // them for the next page.
    queued_ids_.clear();
    return;
  }
  if (kind == "emitted") {
    emitting_ = false;
    flush_events();
    return;
  }
  if (kind == "language") {
    auto lang = message.find("lang");
    if (lang != message.end() && lang->is_string()) language_ = lang->get<std::string>();
    return;
  }
  if (kind == "open") {
    auto url = message.find("url");
    if (url != message.end() && url->is_string() && open_link_) open_link_(url->get<std::string>());
    return;
  }
  if (kind == "result") {
    auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) return;
    auto it = scripts_.find(id->get<long long>());
    if (it == scripts_.end()) return;
    // The callback leaves the map before it runs, since it may call evaluate() and change the map.
    // A second answer with the same id finds nothing and is ignored.
    auto done = std::move(it->second);
    scripts_.erase(it);
    auto value = message.find("value");
    done(message.value("ok", false), value == message.end() ? "null" : json::value_to_text(*value));
    return;
  }
  if (kind != "invoke") return;
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_number_integer() || cmd == message.end() || !cmd->is_string()) return;
  const long long call_id = id->get<long long>();
  auto args = message.find("args");
  std::string args_json = args == message.end() ? "{}" : json::value_to_text(*args);
  // Rejected at once, because the page's promise would otherwise stay pending.
  if (!invoke_) {
    run_script_("window.__TESSARAVINE_IPC__.resolve(" + std::to_string(call_id) + ", false, " +
                js_string("the application is not ready") + ");");
    return;
  }
  // The reply holds copies of the script runner and the id, not the bridge itself, so it may come
  // after on_message has returned. Its value is pasted into the script unquoted and must therefore
  // be JSON text already.
  auto run_script = run_script_;
  invoke_(cmd->get<std::string>(), std::move(args_json), [run_script, call_id](bool ok, std::string value) {
    run_script("window.__TESSARAVINE_IPC__.resolve(" + std::to_string(call_id) + ", " + (ok ? "true" : "false") + ", " +
               value + ");");
  });
}

void PageBridge::deliver(const std::string& name, const std::string& payload_json) {
  deliver_all({{name, payload_json}});
}

// Queues the whole list before the one flush, so it can travel in a single script. Delivering one
// by one would send the first alone and hold the rest until the page acknowledged it.
void PageBridge::deliver_all(std::vector<std::pair<std::string, std::string>> events) {
  for (auto& event : events) queued_.push_back(std::move(event));
  flush_events();
}

// Joins the queue into one script: events a and b become emit("a", ...);emit("b", ...); followed
// by emitted();. That last call makes the page answer "emitted" 250 ms later, which clears
// emitting_ and sends whatever has gathered since. Payloads go in unquoted, so they must be valid
// JSON.
void PageBridge::flush_events() {
  if (!ready_ || emitting_ || queued_.empty()) return;
  std::string script;
  for (const auto& [name, payload_json] : queued_) {
    script += "window.__TESSARAVINE_IPC__.emit(" + js_string(name) + ", " + payload_json + ");";
  }
  // The state is settled before the script runs, so a delivery made during that call is queued and
  // not sent twice.
  queued_.clear();
  emitting_ = true;
  run_script_(script + "window.__TESSARAVINE_IPC__.emitted();");
}

void PageBridge::on_navigation() {
  ready_ = false;
  // The new document reports ready; what the old one did not report is gone.
  emitting_ = false;
  // Emptied first because a failed callback may call evaluate(), which adds to scripts_; with
  // ready_ already false, that new script is queued for the next page.
  auto pending = std::move(scripts_);
  scripts_.clear();
  for (auto& [id, done] : pending) {
    // A script already sent can no longer answer, so its callback fails here. One still queued has
    // not run yet and keeps its callback for the new page.
    if (std::find(queued_ids_.begin(), queued_ids_.end(), id) == queued_ids_.end()) {
      done(false, "\"the page was replaced\"");
    } else {
      scripts_.emplace(id, std::move(done));
    }
  }
}

// The callback is stored before the script is sent, so an answer finds it however early it comes.
// Before ready, the id is noted as well, which is how on_navigation tells waiting scripts from
// sent ones.
void PageBridge::evaluate(const std::string& script, std::function<void(bool ok, std::string json)> done) {
  const long long id = next_script_++;
  scripts_.emplace(id, std::move(done));
  std::string call = "window.__TESSARAVINE_IPC__.evaluate(" + std::to_string(id) + ", " + js_string(script) + ");";
  if (!ready_) {
    queued_scripts_.push_back(std::move(call));
    queued_ids_.push_back(id);
    return;
  }
  run_script_(call);
}

// Running it twice in one document does no harm: the second run returns at the top. evaluate wraps
// its source in "return (...)", so the source must be an expression; the newline before the
// bracket keeps a trailing // comment from swallowing it. Promises are awaited, thrown errors come
// back as ok false, and a value JSON can't express becomes null. The language is posted before
// "ready", so it is known by the time queued work is sent.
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
    evaluate: function (id, source) {
      function answer(ok, value) {
        var text;
        try { text = JSON.stringify(value === undefined ? null : value); } catch (e) { text = null; }
        post({ kind: "result", id: id, ok: ok, value: text === undefined ? null : JSON.parse(text) });
      }
      function failed(error) { answer(false, String(error && error.message || error)); }
      var run;
      try { run = new Function("return (" + source + "\n);"); } catch (e) { failed(e); return; }
      Promise.resolve().then(run).then(function (value) { answer(true, value); }, failed);
    },
    // Reported a quarter of a second after a run of events: a burst reaches
    // the page at most four times a second, leaving it time for the rest.
    emitted: function () { setTimeout(function () { post({ kind: "emitted" }); }, 250); },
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
  var appPrefix = "tessaravine://app/";
  function openOutside(url) {
    var href;
    try { href = new URL(String(url), location.href).href; } catch (e) { return; }
    if (href.indexOf(appPrefix) !== 0) post({ kind: "open", url: href });
  }
  window.open = function (url) { if (url !== undefined && url !== "") openOutside(url); return null; };
  // After the page's own handlers: what they took care of is left alone.
  function onLinkClick(event) {
    if (event.defaultPrevented) return;
    var link = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!link) return;
    var newWindow = (link.target && link.target !== "_self" && link.target !== "_top" && link.target !== "_parent") ||
      event.button === 1 || event.ctrlKey || event.metaKey || event.shiftKey;
    if (!newWindow) return;
    event.preventDefault();
    openOutside(link.href);
  }
  window.addEventListener("click", onLinkClick);
  window.addEventListener("auxclick", onLinkClick);
  // The interface's language (<html lang>), for the window's own dialogs.
  var lastLanguage = null;
  function reportLanguage() {
    var lang = document.documentElement ? document.documentElement.lang || "" : "";
    if (lang === lastLanguage) return;
    lastLanguage = lang;
    post({ kind: "language", lang: lang });
  }
  function ready() {
    reportLanguage();
    new MutationObserver(reportLanguage).observe(document.documentElement, { attributes: true, attributeFilter: ["lang"] });
    post({ kind: "ready" });
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
})();
)JS";

}  // namespace tessaravine::app
