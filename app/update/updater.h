#pragma once

// The updater service: release manifest, versions, download, signature check
// and install. Safe from any thread; the service keeps its releases under its
// own lock.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/app_context.h"
#include "app/core/app_handle.h"
#include "shared/net/http_client.h"

namespace tessaravine::app {

// The platform key of the release manifest's "platforms" object for this
// build, e.g. "linux-x86_64".
std::string update_target();

// A version "MAJOR.MINOR.PATCH" with optional "-pre-release" and "+build"
// parts (a leading "v" is allowed); compared by the semantic-versioning rules.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};
std::optional<Version> parse_version(std::string_view text);
// <0, 0 or >0 as a is older, equal to or newer than b.
int compare_versions(const Version& a, const Version& b);

// A release named by the manifest, for this platform.
struct Release {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
  nlohmann::json manifest;
};

// Reads a release manifest (JSON: "version", "notes", "pub_date",
// "platforms": {target: {"url", "signature"}}). nullopt when its version is
// not newer than `current_version`; an error text when it can't be used.
Result<std::optional<Release>, std::string> read_manifest(std::string_view text, std::string_view current_version,
                                                          std::string_view target);

// The updater service: checks the configured endpoint for a newer release,
// downloads it, verifies its signature and installs it over the program's
// folder. Every call may run on any thread.
class Updater {
 public:
  struct Settings {
    UpdaterConfig config;
    std::string current_version;
    std::filesystem::path install_dir;  // the folder holding the program
    std::string program_name;           // the program's file in it
    net::HttpOptions http;
  };
  explicit Updater(Settings settings);

  // null when there is no newer release; otherwise the update record
  // {rid, currentVersion, version, date, body, rawJson}.
  Result<nlohmann::json, std::string> check();

  // Downloads and installs the release of `rid`, telling `on_event` the
  // messages {"event":"Started","data":{"contentLength":n|null}},
  // {"event":"Progress","data":{"chunkLength":n}} for each chunk, and
  // {"event":"Finished"} when the download is complete.
  using EventSink = std::function<void(const nlohmann::json& message)>;
  Result<void, std::string> download_and_install(long long rid, const EventSink& on_event);

 private:
  Settings settings_;
  std::mutex mutex_;
  std::map<long long, Release> releases_;
  long long next_rid_ = 1;
};

// Handed over by type.
struct UpdaterService {
  UpdaterConfig config;
  std::shared_ptr<Updater> updater;
};

// Adds the updater service for the program at `program` (its full path).
Result<void, std::string> add_updater(const AppHandle& app, const AppContext& context,
                                      const std::filesystem::path& program);

}  // namespace tessaravine::app
