/*
 * Compares the running version with a fetched manifest and, on request, downloads, verifies and
 * installs the newer package. check() stores each release it reports under a fresh id, and
 * download_and_install() takes such an id, so the address and signature come from a manifest read
 * here and not from the caller. The release map and the id counter share one mutex, which is not
 * held during network or file work. The package stays in memory until its signature has been
 * verified, and only then does install_package touch the disk.
 */
#include "app/update/updater.h"

#include <algorithm>

#include "app/update/update_package.h"
#include "shared/json/reader.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace {

using nlohmann::json;

// Packages are held in memory until their signature is checked.
constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;
constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// At most 18 digits keep the value below 10^18, so the 64-bit arithmetic cannot overflow. "0" is
// accepted, "01" is not.
std::optional<std::uint64_t> read_number_part(std::string_view part) {
  if (part.empty() || part.size() > 18) return std::nullopt;
  if (part.size() > 1 && part.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Dot-separated identifiers of ASCII letters, digits and "-", none empty; in
// a pre-release a number has no leading zero. nullopt for anything else.
std::optional<std::vector<std::string>> read_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> ids;
  for (auto rest = text;;) {
    const auto dot = rest.find('.');
    const std::string_view id = rest.substr(0, dot);
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!allowed) return std::nullopt;
    }
    // "rc.01" is refused in a pre-release, while "rc.0" and "rc.0a" pass. Build data may hold
    // "001".
    if (pre_release && id.size() > 1 && id.front() == '0' && all_digits(id)) return std::nullopt;
    ids.emplace_back(id);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return ids;
}

// A missing member and one of another type both read as an empty string; read_manifest decides
// which of them it can do without.
std::string text_member(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

}  // namespace

std::string update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  Version version;
  // Build data is cut off before the pre-release is looked for, because it may contain "-" itself.
  // "v1.2.3-rc.1+a-b" first loses "+a-b" and then "-rc.1", which leaves "1.2.3" for the loop.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!read_identifiers(text.substr(plus + 1), false)) return std::nullopt;  // build data: checked, not kept
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = read_identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto value = read_number_part(text.substr(0, dot));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

// Returns -1, 0 or 1. The three numbers decide first, then the pre-release identifiers from left
// to right: 1.2.0-rc is below 1.2.0-rc.1, because the shorter of two otherwise equal lists is
// smaller, and 1.2.0-rc.2 is below 1.2.0-rc.10, because numbers compare by value. Build data plays
// no part.
int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release comes before its release.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    if (x == y) continue;
    const bool xn = all_digits(x), yn = all_digits(y);
    // Numbers without leading zeros, of any length: the shorter is smaller.
    if (xn && yn) return std::pair(x.size(), std::string_view(x)) < std::pair(y.size(), std::string_view(y)) ? -1 : 1;
    // A numeric identifier ranks below one that is not all digits, so "1" comes before "alpha".
    if (xn != yn) return xn ? -1 : 1;
    return x < y ? -1 : 1;
  }
  return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}

Result<std::optional<Release>, std::string> read_manifest(std::string_view text, std::string_view current_version,
                                                          std::string_view target) {
  json manifest;
  tessaravine::json::ReadError error;
  if (!tessaravine::json::parse_value(text, manifest, error)) {
    return "the update manifest is not valid JSON: " + error.text();
  }
  if (!manifest.is_object()) return std::string("the update manifest is not a JSON object");
  const std::string version_text = text_member(manifest, "version");
  auto version = parse_version(version_text);
  if (!version) return "the update manifest names no valid version: \"" + version_text + "\"";
  auto current = parse_version(current_version);
  if (!current) return "the running version is not a valid version: " + std::string(current_version);
  // An equal or older version is no error: the empty optional means there is nothing to install.
  // It is returned before the packages are looked at, so such a manifest needs no entry for this
  // target.
  if (compare_versions(*version, *current) <= 0) return std::optional<Release>{};

  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return std::string("the update manifest has no \"platforms\" object");
  }
  auto platform = platforms->find(std::string(target));
  if (platform == platforms->end() || !platform->is_object()) {
    return "the update manifest has no package for " + std::string(target);
  }
  Release release;
  release.version = version_text;
  release.notes = text_member(manifest, "notes");
  release.date = text_member(manifest, "pub_date");
  release.url = text_member(*platform, "url");
  release.signature = text_member(*platform, "signature");
  if (release.url.empty()) return "the update manifest has no package address for " + std::string(target);
  if (release.signature.empty()) return "the update manifest has no signature for " + std::string(target);
  // Moved last, because `platform` points into `manifest` and must not be read after this.
  release.manifest = std::move(manifest);
  return std::optional<Release>(std::move(release));
}

// Overrides whatever the caller's options say; both requests start from a copy of these settings.
Updater::Updater(Settings settings) : settings_(std::move(settings)) { settings_.http.https_only = true; }

Result<json, std::string> Updater::check() {
  const auto& config = settings_.config;
  if (config.endpoint.empty()) return std::string("no update endpoint is configured in this build");
  if (config.public_key.empty()) return std::string("no update public key is configured in this build");
  net::HttpOptions http = settings_.http;
  http.max_reply_bytes = kMaxManifestBytes;
  auto reply = net::get(config.endpoint, http);
  if (!reply) return "cannot fetch the update manifest: " + reply.error().full_text();
  if (reply->status != 200) {
    return "cannot fetch the update manifest: the server answered " + std::to_string(reply->status) + " " +
           std::string(net::reason_phrase(reply->status));
  }
  auto release = read_manifest(reply->body, settings_.current_version, update_target());
  if (!release) return std::move(release).error();
  // JSON null tells the caller that there is no newer version; an object describes a release that
  // can be installed by its "rid".
  if (!*release) return json(nullptr);

  // The package address obeys the same rule as the endpoint.
  if (auto usable = net::check_url((*release)->url, true); !usable) {
    return "the update package address can't be used (" + usable.error() + "): " + (*release)->url;
  }

  std::lock_guard lock(mutex_);
  const long long rid = next_rid_++;
  // The record copies the release's fields before the release is moved into the map; the other way
  // round it would read from a moved-from object.
  json record = {{"rid", rid},
                 {"currentVersion", settings_.current_version},
                 {"version", (*release)->version},
                 {"date", (*release)->date},
                 {"body", (*release)->notes},
                 {"rawJson", (*release)->manifest}};
  releases_.emplace(rid, std::move(**release));
  return record;
}

Result<void, std::string> Updater::download_and_install(long long rid, const EventSink& on_event) {
  Release release;
  {
    std::lock_guard lock(mutex_);
    auto it = releases_.find(rid);
    if (it == releases_.end()) return std::string("no update is known by this id; check for updates again");
    // Copied so that the lock can be dropped during the long download. The entry stays in the map,
    // so a failed attempt can be repeated with the same id.
    release = it->second;
  }
  auto log = logger("tessaravine_app_lib::updater");
  log->info("Downloading version {} from {}", release.version, release.url);

  net::BodyObserver observer;
  bool started = false;
  observer.on_start = [&](std::optional<std::uint64_t> length) {
    started = true;
    on_event({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
  };
  observer.on_chunk = [&](std::size_t length) {
    on_event({{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
  };
  // A copy again, so the larger size limit and the longer timeout do not carry over to check().
  net::HttpOptions http = settings_.http;
  http.max_reply_bytes = kMaxPackageBytes;
  http.total_timeout = std::chrono::minutes(30);
  auto reply = net::get(release.url, http, &observer);
  if (!reply) return "cannot download the update: " + reply.error().full_text();
  if (reply->status < 200 || reply->status >= 300) {
    return "cannot download the update: the server answered " + std::to_string(reply->status) + " " +
           std::string(net::reason_phrase(reply->status));
  }
  // Sent here when on_start never ran, so a listener gets "Started" ahead of "Finished" in either
  // case.
  if (!started) on_event({{"event", "Started"}, {"data", {{"contentLength", 0}}}});  // an empty body
  // Marks the end of the download only. Verification and installation follow and can still fail,
  // so the outcome is the returned result, not this event.
  on_event({{"event", "Finished"}});

  if (auto verified = update::verify_signature(reply->body, release.signature, settings_.config.public_key);
      !verified) {
    return "the update was not installed: " + verified.error();
  }
  if (auto installed = update::install_package(reply->body, settings_.install_dir, settings_.program_name);
      !installed) {
    return "the update was not installed: " + installed.error();
  }
  log->info("Version {} installed in {}", release.version, settings_.install_dir.string());
  return {};
}

Result<void, std::string> add_updater(const AppHandle& app, const AppContext& context,
                                      const std::filesystem::path& program) {
  Updater::Settings settings;
  settings.config = context.updater;
  settings.current_version = context.version;
  // The folder to be replaced is the one that holds the program file, and the package must contain
  // a file of the same name.
  settings.install_dir = program.parent_path();
  settings.program_name = program.filename().string();
  auto service =
      std::make_shared<UpdaterService>(UpdaterService{context.updater, std::make_shared<Updater>(std::move(settings))});
  if (!app.manage(std::move(service))) return std::string("the updater service was already added");
  return {};
}

}  // namespace tessaravine::app
