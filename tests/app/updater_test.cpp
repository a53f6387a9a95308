/*
 * Runs the updater end to end: a local server plays the update host, packages are built and signed
 * in memory, and a temporary folder stands for the installed application. A check fetches the
 * manifest and returns a record with an id; the download takes that id, verifies the signature,
 * unpacks and replaces the folder. The failure tests compare the folder before and after and look
 * for leftovers beside it. Others call the unpacking or installing step directly, to test the size
 * limit and missing write permission. The last test covers the ordering of versions alone.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <boost/asio/io_context.hpp>
#include <thread>

#include "app/commands/bridge.h"
#include "app/commands/plugin_commands.h"
#include "app/platform/fake/fake_platform.h"
#include "app/update/update_package.h"
#include "app/update/updater.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/runtime_threads.h"
#include "tests/support/tar_archive.h"

namespace tessaravine::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeChatServer;
using testing::ScriptedReply;

std::string base64(std::string_view bytes) {
  // Base64 turns each started group of 3 bytes into 4 characters, and the encoder adds a final
  // zero byte. For 8 bytes that is 4 * ((8 + 2) / 3) + 1 = 13, of which 12 are text.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned count leaves out the final zero byte, so this cuts it off.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// An Ed25519 key pair written the way the signing tool writes its files.
struct SigningKey {
  // Generated anew for each object, so two objects with the same id still hold different keys. The
  // object owns the key and frees it, so it must not be copied.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  std::string key_id;

  // The id is 8 bytes without a zero byte, which would end the string early when it is built from
  // a literal.
  explicit SigningKey(std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08") : key_id(std::move(id)) {}
  ~SigningKey() { EVP_PKEY_free(key); }

  std::string raw_sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 hashes the message itself; that is also why the message
    // is signed in a single call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    // An Ed25519 signature is always 64 bytes and a raw public key 32, so both buffers have a
    // fixed size.
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return signature;
  }
  // The configuration's public key: Base64 of the whole key file.
  std::string public_key_setting() const {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length);
    // Two layers of Base64: the inner one holds 2 + 8 + 32 = 42 bytes (algorithm, key id, key),
    // the outer one wraps the comment line and that text together.
    return base64("untrusted comment: update public key\n" + base64("Ed" + key_id + raw) + "\n");
  }
  // The manifest's signature: Base64 of the whole signature file. `prehash`
  // signs the BLAKE2b-512 digest as the tool does by default.
  std::string signature_setting(std::string_view package, bool prehash = true) const {
    std::string message(package);
    if (prehash) {
      unsigned char digest[64];
      unsigned int length = 0;
      EVP_Digest(package.data(), package.size(), digest, &length, EVP_blake2b512(), nullptr);
      // From here on the 64-byte digest is what gets signed, in place of the package itself.
      message.assign(reinterpret_cast<char*>(digest), length);
    }
    const std::string signature = raw_sign(message);
    const std::string trusted = "timestamp:1765929600\tfile:tessaravine.tar.gz";
    // The tag tells the verifier which form was signed: "ED" for the digest, "Ed" for the bytes
    // themselves. The last line is a second signature, over the first signature and the trusted
    // comment together, so neither can be exchanged without the other.
    return base64("untrusted comment: signature from the signing tool\n" +
                  base64(std::string(prehash ? "ED" : "Ed") + key_id + signature) + "\ntrusted comment: " + trusted +
                  "\n" + base64(raw_sign(signature + trusted)) + "\n");
  }
};

// A gzip-compressed ustar archive of `files` in their order (name, content;
// names ending in "/" are folders, contents starting with "->" symbolic
// links, with "=>" hard links).
std::string tar_gz(const std::vector<std::pair<std::string, std::string>>& files, bool executable = true) {
  std::string tar;
  for (const auto& [name, content] : files) {
    const bool folder = name.ends_with('/');
    const bool hard = content.starts_with("=>");
    const bool link = content.starts_with("->") || hard;
    // The type characters of the tar format: 5 folder, 1 hard link, 2 symbolic link, 0 ordinary
    // file. Hard links are tested before symbolic ones because the link flag is set for both.
    const char type = folder ? '5' : hard ? '1' : link ? '2' : '0';
    const unsigned mode = folder || executable ? 0755 : 0644;
    // Folders and links have no data of their own. A link's target is the content after its
    // two-character mark, so "->lib/x" gives "lib/x".
    tar += testing::ustar_entry(name, type, mode, folder || link ? std::string_view{} : std::string_view{content},
                                link ? std::string_view{content}.substr(2) : std::string_view{});
  }
  return testing::gzip(tar + testing::ustar_end());
}

std::string read_file(const fs::path& path) {
  // A file that can't be opened reads as empty text, so a missing file fails a comparison with
  // expected content. Symbolic links are followed.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `root` with its content, to prove a folder unchanged.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Keyed by the path below the root in a sorted map, so two snapshots compare equal whatever
    // order the folder is listed in.
    files[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
  }
  return files;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/tv-updater-XXXXXX";
    root_ = mkdtemp(pattern);
    // The application sits one level below the temporary folder, so whatever an install leaves
    // next to it can be found and is removed with the rest.
    app_dir_ = root_ / "tessaravine";
    fs::create_directories(app_dir_);
    std::ofstream(app_dir_ / "tessaravine_app") << "old program";
    // A file that no test package contains: it disappears only if the old folder is really
    // replaced, and it must survive a failed install.
    std::ofstream(app_dir_ / "old_only.txt") << "left from 1.9.4";
  }
  void TearDown() override { fs::remove_all(root_); }

  Updater make_updater(const std::string& endpoint, const std::string& public_key) {
    Updater::Settings settings;
    settings.config = {endpoint, public_key};
    settings.current_version = "1.9.4";
    settings.install_dir = app_dir_;
    settings.program_name = "tessaravine_app";
    // Short limits, so a server that doesn't answer fails the test and doesn't block it.
    settings.http.connect_timeout = std::chrono::seconds(2);
    settings.http.total_timeout = std::chrono::seconds(10);
    return Updater(std::move(settings));
  }
  static std::string manifest(const std::string& version, const json& platforms) {
    return json{{"version", version}, {"notes", "Faster search"}, {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", platforms}}
        .dump();
  }
  static ScriptedReply reply(std::string body, std::string type = "application/json") {
    ScriptedReply r;
    r.body = std::move(body);
    r.content_type = std::move(type);
    return r;
  }
  // Whatever is beside the install folder besides itself (leftovers).
  std::vector<std::string> beside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      // An install that works in a temporary or backup folder next to the application must have
      // removed it again, after failures as well.
      if (entry.path() != app_dir_) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path root_;
  fs::path app_dir_;
  SigningKey key_;
};

TEST_F(UpdaterTest, ASignedPackageInstallsWithProgressEvents) {
  // Holds a program, a folder with a file, and a link that points to that file, so the install has
  // to restore folders, permissions and links.
  const std::string package =
      tar_gz({{"tessaravine_app", "new program"}, {"lib/", ""}, {"lib/tessaravine_wx_ui.so", "module"},
              {"tessaravine_native_host", "host"}, {"current", "->lib/tessaravine_wx_ui.so"}});
  FakeChatServer server;
  // The replies are served in the order they are pushed: the manifest for the check, then the
  // package for the download. The server comes first because the manifest must name its address.
  server.push(reply(manifest("2.0.0", {{update_target(), {{"url", server.base_url() + "/pkg.tar.gz"},
                                                         {"signature", key_.signature_setting(package)}}}})));
  server.push(reply(package, "application/gzip"));
  Updater updater = make_updater(server.base_url() + "/software/tessara-vine/latest.json", key_.public_key_setting());

  auto record = updater.check();
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ((*record)["version"], "2.0.0");
  EXPECT_EQ((*record)["currentVersion"], "1.9.4");
  EXPECT_EQ((*record)["body"], "Faster search");
  EXPECT_EQ((*record)["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ((*record)["rawJson"]["version"], "2.0.0");
  // The id is the only thing the later call needs; the updater keeps the rest of the offer to
  // itself.
  ASSERT_TRUE((*record)["rid"].is_number_integer());

  std::vector<json> events;
  auto installed = updater.download_and_install((*record)["rid"].get<long long>(),
                                                [&](const json& message) { events.push_back(message); });
  ASSERT_TRUE(installed.ok()) << installed.error();

  // At least a start, one piece of progress and an end. How many pieces there are depends on how
  // the data arrives, so their number isn't fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  std::size_t received = 0;
  // Skips the first and the last event. All between them must be progress, and their lengths must
  // add up to the package, so no piece is lost or reported twice.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package.size());

  EXPECT_EQ(read_file(app_dir_ / "tessaravine_app"), "new program");
  // Read through the link, so the content of the library shows that the link was restored and
  // points to the right file.
  EXPECT_EQ(read_file(app_dir_ / "current"), "module");
  // The package becomes the whole folder and is not laid over the old one, so files of the earlier
  // version are gone.
  EXPECT_FALSE(fs::exists(app_dir_ / "old_only.txt"));
  EXPECT_EQ(fs::status(app_dir_ / "tessaravine_app").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(beside().empty());
  EXPECT_EQ(server.requests()[0].target, "/software/tessara-vine/latest.json");
  EXPECT_EQ(server.requests()[1].target, "/pkg.tar.gz");

  // A legacy signature over the bytes themselves is accepted too.
  EXPECT_TRUE(update::verify_signature(package, key_.signature_setting(package, false), key_.public_key_setting()).ok());
}

TEST_F(UpdaterTest, AFailedDownloadOrInstallLeavesTheInstalledAppUntouched) {
  const std::string good = tar_gz({{"tessaravine_app", "new program"}});
  SigningKey other("\x09\x09\x09\x09\x09\x09\x09\x09");
  // It has the default id, like the fixture's key, but other key material. The comparison of ids
  // therefore passes, and only the signature check itself can refuse the package.
  SigningKey same_id_other_key;
  struct Case {
    std::string name;
    std::string package;
    std::string signature;
    bool cut_short;
    std::string error;
  };
  // Each row breaks one thing only. Where the package itself is at fault it is signed with the
  // right key, so that the refusal comes from the unpacking or the search for the program and not
  // from the signature.
  const Case cases[] = {
      {"bad signature", good, key_.signature_setting(tar_gz({{"tessaravine_app", "other"}})), false,
       "the update was not installed: the update's signature does not match the downloaded package"},
      {"signed by a key with the same id", good, same_id_other_key.signature_setting(good), false,
       "the update's signature does not match the downloaded package"},
      {"another key", good, other.signature_setting(good), false,
       "the update was signed with another key than the configured one"},
      {"signature not Base64", good, "%%%", false, "the update's signature is not valid Base64 text"},
      {"truncated download", good, key_.signature_setting(good), true, "cannot download the update: "},
      {"package without the program", tar_gz({{"README", "x"}}), key_.signature_setting(tar_gz({{"README", "x"}})),
       false, "the update package does not hold the program tessaravine_app"},
      {"name outside the folder", tar_gz({{"../evil", "x"}}), key_.signature_setting(tar_gz({{"../evil", "x"}})),
       false, "the package's archive holds a name outside its folder: ../evil"},
      {"link outside the folder", tar_gz({{"tessaravine_app", "->../../etc/passwd"}}),
       key_.signature_setting(tar_gz({{"tessaravine_app", "->../../etc/passwd"}})), false,
       "holds a link outside its folder"},
      {"not an archive", "plain bytes", key_.signature_setting("plain bytes"), false,
       "the package is not a valid gzip archive"},
  };
  // Archives whose links each look inside the folder on their own.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> unsafe = {
      {"holds a link outside its folder: c",  // c -> a/b/.. is the folder's parent
       {{"tessaravine_app", "p"}, {"a/", ""}, {"a/b", "->.."}, {"c", "->a/b/.."}, {"c/evil", "x"}}},
      {"holds a link outside its folder: p",  // made to leave by q, unpacked after it
       {{"tessaravine_app", "p"}, {"a/", ""}, {"a/b", "->.."}, {"p", "->q/.."}, {"q", "->a/b"}}},
      {"holds a link outside its folder: l1", {{"tessaravine_app", "p"}, {"l1", "->l2"}, {"l2", "->l1"}}},
      {"holds a link outside its folder: tessaravine_app", {{"tessaravine_app", "->/etc/passwd"}}},
      {"holds a name below a link or file: l/f", {{"tessaravine_app", "p"}, {"sub/", ""}, {"l", "->sub"}, {"l/f", "x"}}},
      {"holds a name twice: x", {{"tessaravine_app", "p"}, {"x", "->tessaravine_app"}, {"x", "->a/.."}}},
      {"holds an entry of an unsupported kind: h", {{"tessaravine_app", "p"}, {"h", "=>tessaravine_app"}}},
  };
  // The dangerous archives join the plain cases, so both kinds go through the same check, download
  // and comparison.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& [error, files] : unsafe) {
    // Signed correctly for the same reason. In the pair l1 and l2 each link points to the other,
    // so following them never arrives anywhere, and that must count as leaving the folder too.
    const std::string package = tar_gz(files);
    all.push_back({error, package, key_.signature_setting(package), false, error});
  }
  // Taken once, before the first case: as no case may change the folder, it stays valid for all of
  // them.
  const auto before = snapshot(app_dir_);
  for (const auto& c : all) {
    FakeChatServer server;
    // The version has a leading "v" and a pre-release part, yet it is newer than 1.9.4, so the
    // check must offer it and each failure comes from the download or the install.
    server.push(reply(manifest("v2.0.0-rc.1", {{update_target(), {{"url", server.base_url() + "/p"},
                                                                   {"signature", c.signature}}}})));
    ScriptedReply package = reply(c.package, "application/gzip");
    package.cut_short = c.cut_short;
    server.push(package);
    Updater updater = make_updater(server.base_url() + "/latest.json", key_.public_key_setting());
    auto record = updater.check();
    // A null record would mean that no update was offered, and then there would be no id to go on
    // with.
    ASSERT_TRUE(record.ok() && record->is_object()) << c.name;
    auto installed = updater.download_and_install((*record)["rid"].get<long long>(), [](const json&) {});
    ASSERT_FALSE(installed.ok()) << c.name;
    // Searches within the message, because the rows give only the telling part of it.
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.name << ": " << installed.error();
    EXPECT_EQ(snapshot(app_dir_), before) << c.name;
    EXPECT_TRUE(beside().empty()) << c.name;
  }
  // A rid no check gave.
  Updater updater = make_updater("https://updates.invalid/latest.json", key_.public_key_setting());
  // The address is never contacted: an id that this updater did not hand out is refused before any
  // download.
  EXPECT_FALSE(updater.download_and_install(42, [](const json&) {}).ok());
}

TEST_F(UpdaterTest, TheSizeLimitHoldsWhileDecompressing) {
  // 8 MiB of zeros shrink to under 64 KiB, as the next assertion checks, so a limit on the size of
  // the download would not notice this package.
  const std::string bomb = tar_gz({{"tessaravine_app", std::string(8 << 20, '\0')}});
  ASSERT_LT(bomb.size(), 64u << 10);
  const fs::path into = root_ / "into";
  fs::create_directory(into);
  // The limit of 1 MiB applies to the unpacked data, an eighth of what the file claims to hold.
  auto unpacked = update::unpack_tar_gz(bomb, into, 1 << 20);
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.error(), "the package unpacks to more than 1 MiB");
  // What reached the disk (the file may be extended to its declared size
  // without data).
  struct stat written {};
  // The file may also be missing altogether, which is fine; the size only matters if it was
  // created.
  if (::stat((into / "tessaravine_app").c_str(), &written) == 0) {
    // The file's length would mislead, since a file can be extended without data. The blocks count
    // what is stored, in units of 512 bytes, and 128 KiB are allowed on top for the file system's
    // rounding.
    EXPECT_LE(static_cast<std::uintmax_t>(written.st_blocks) * 512, (std::uintmax_t{1} << 20) + (128 << 10));
  }

  fs::remove_all(into);
  fs::create_directory(into);
  // The same kind of package at 512 KiB passes under the same limit, so the refusal above was due
  // to the size and not to the content.
  EXPECT_TRUE(update::unpack_tar_gz(tar_gz({{"tessaravine_app", std::string(512 << 10, '\0')}}), into, 1 << 20).ok());
  EXPECT_EQ(fs::file_size(into / "tessaravine_app"), 512u << 10);
}

// What the unpacking passes over (an entry for the archive's own folder ".")
// is counted while it is decompressed too, so a huge one is stopped at the
// limit rather than inflated whole first. The package's bytes beyond what
// the limit allows lie on pages that can't be read: reading them would end
// the process.
TEST_F(UpdaterTest, ThePassedOverFolderEntryIsCountedWhileDecompressing) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kMembers = 64;     // "." holds 64 MiB of zeros
  constexpr std::size_t kReadable = 8;     // members the limit of 1 MiB may need, with room to spare
  const std::string zeros = testing::gzip(std::string(kMiB, '\0'), 9);
  // The header alone announces 64 MiB. The data follows as separate gzip members, which decompress
  // one after the other as a single stream, so the package can be cut between members.
  std::string package = testing::gzip(testing::ustar_header(".", '0', 0644, kMembers * kMiB));
  for (std::size_t i = 0; i < kReadable; ++i) package += zeros;
  // Remembers where the readable part ends; everything appended after this goes onto the closed
  // pages.
  const std::size_t readable = package.size();
  for (std::size_t i = kReadable; i < kMembers; ++i) package += zeros;
  package += testing::gzip(testing::ustar_entry("tessaravine_app", '0', 0755, "program") + testing::ustar_end());

  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Both parts are rounded up to whole pages, because protection applies to whole pages only. With
  // pages of 4096 bytes, 9000 readable bytes need 3 pages, so the head is 12288.
  const std::size_t head = (readable + page - 1) / page * page;
  const std::size_t tail = (package.size() - readable + page - 1) / page * page;
  char* mapped = static_cast<char*>(::mmap(nullptr, head + tail, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  // Shifts the package so that its readable part ends exactly at the page border. In the same
  // example it starts at 12288 - 9000 = 3288, and the first byte too many is already on a closed
  // page.
  char* start = mapped + head - readable;
  std::copy(package.begin(), package.end(), start);
  // Must come after the copy, which writes to these pages as well.
  ASSERT_EQ(::mprotect(mapped + head, tail, PROT_NONE), 0);

  const fs::path into = root_ / "into";
  fs::create_directory(into);
  // A read beyond the border ends the process that does it, so the unpacking runs in a child and
  // the test can report the signal.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child leaves through _exit with 0 or 1, so it never returns into the test framework or
    // runs the fixture's clean-up, which would delete the parent's folder.
    auto unpacked = update::unpack_tar_gz(std::string_view(start, package.size()), into, kMiB);
    ::_exit(!unpacked.ok() && unpacked.error() == "the package unpacks to more than 1 MiB" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::munmap(mapped, head + tail);
  // Ending by a signal means that a closed page was read, so more was decompressed than the limit
  // allows.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UpdaterTest, ManifestsThatOfferNothingUsableDownloadNothing) {
  // The signature is only a filler: none of these cases gets as far as checking it.
  const json good_platform = {{update_target(), {{"url", "https://cdn.example/p.tar.gz"}, {"signature", "c2ln"}}}};
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string error;  // empty: "latest" (null)
  };
  // An empty error means that the answer is null: there is no newer version. That holds for 1.9.3,
  // for "v1.9.4" with its leading letter ignored, and for 1.9.4-beta.2, since a pre-release comes
  // before its release. In the other rows a usable version can still fail on its platform entry,
  // signature or address.
  const Case cases[] = {
      {"not JSON", "<html>nope</html>", 200, "the update manifest is not valid JSON: "},
      {"not an object", "[1]", 200, "the update manifest is not a JSON object"},
      {"older version", manifest("1.9.3", good_platform), 200, ""},
      {"same version", manifest("v1.9.4", good_platform), 200, ""},
      {"pre-release of the running version", manifest("1.9.4-beta.2", good_platform), 200, ""},
      {"bad version", manifest("2.0", good_platform), 200, "the update manifest names no valid version: \"2.0\""},
      {"platform missing", manifest("2.0.0", {{"windows-x86_64", good_platform[update_target()]}}), 200,
       "the update manifest has no package for " + update_target()},
      {"no signature", manifest("2.0.0", {{update_target(), {{"url", "https://cdn.example/p"}}}}), 200,
       "the update manifest has no signature for " + update_target()},
      {"plain http package", manifest("2.0.0", {{update_target(), {{"url", "http://cdn.example/p"}, {"signature", "c2ln"}}}}),
       200, "the update package address can't be used (only https is allowed for this host): http://cdn.example/p"},
      {"file package", manifest("2.0.0", {{update_target(), {{"url", "file:///etc/passwd"}, {"signature", "c2ln"}}}}),
       200, "the update package address can't be used (URL scheme is not allowed)"},
      {"server error", "oops", 500, "cannot fetch the update manifest: the server answered 500 Internal Server Error"},
  };
  const auto before = snapshot(app_dir_);
  for (const auto& c : cases) {
    FakeChatServer server;
    ScriptedReply r = reply(c.body);
    r.status = c.status;
    server.push(r);
    Updater updater = make_updater(server.base_url() + "/latest.json", key_.public_key_setting());
    auto record = updater.check();
    if (c.error.empty()) {
      ASSERT_TRUE(record.ok()) << c.name << ": " << record.error();
      EXPECT_TRUE(record->is_null()) << c.name;
    } else {
      ASSERT_FALSE(record.ok()) << c.name;
      // A search that may match at position 0 only, so it tests how the message begins; some
      // messages go on with details of the parser.
      EXPECT_EQ(record.error().rfind(c.error, 0), 0u) << c.name << ": " << record.error();
    }
    // The manifest was the only thing asked for, so no download followed from this server.
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }
  EXPECT_EQ(snapshot(app_dir_), before);

  // Endpoints: plain http outside loopback, nothing listening, nothing set.
  auto unreachable = [] {
    // A real server is started and stopped again to get an address where nothing is listening any
    // more. The address is copied before the stop.
    FakeChatServer gone;
    std::string url = gone.base_url() + "/latest.json";
    gone.stop();
    return url;
  }();
  EXPECT_EQ(make_updater("http://updates.example/latest.json", key_.public_key_setting()).check().error(),
            "cannot fetch the update manifest: builder error: only https is allowed for this host");
  // Only the beginning is compared, because the port in the address changes from run to run.
  auto refused = make_updater(unreachable, key_.public_key_setting()).check();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("cannot fetch the update manifest: error sending request for url (", 0), 0u)
      << refused.error();
  // An empty endpoint is reported as a missing setting and is not tried as an address.
  EXPECT_EQ(make_updater("", key_.public_key_setting()).check().error(),
            "no update endpoint is configured in this build");
  EXPECT_EQ(snapshot(app_dir_), before);
}

TEST_F(UpdaterTest, AFolderTheUserMayNotChangeIsNamedInTheError) {
  const std::string package = tar_gz({{"tessaravine_app", "new program"}});
  // mkdtemp makes a folder that only its owner can enter. Others need to read and enter it, so
  // that the ordinary user below fails for lack of write permission and not because the folder
  // can't be reached.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(app_dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const std::string expected = "the application folder " + app_dir_.string() + " is not writable (";
  if (geteuid() != 0) {
    // Only the parent loses its write permission. Replacing the application folder changes entries
    // in the parent, so the install must fail, and its message still names the application folder.
    fs::permissions(root_, fs::perms::owner_write, fs::perm_options::remove);
    auto installed = update::install_package(package, app_dir_, "tessaravine_app");
    // Given back before the first assertion that can leave the test, or the clean-up could not
    // delete the folder.
    fs::permissions(root_, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().rfind(expected, 0), 0u) << installed.error();
  } else {
    // Root may write anywhere: the install runs as an ordinary user instead.
    pid_t child = fork();
    if (child == 0) {
      // The group is changed first, because after giving up root the process may no longer change
      // it. Exit code 2 keeps a failed switch apart from a wrong result of the install.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      auto installed = update::install_package(package, app_dir_, "tessaravine_app");
      _exit(!installed.ok() && installed.error().rfind(expected, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Both branches end here: the old program is still in place, and nothing was left beside it.
  EXPECT_EQ(read_file(app_dir_ / "tessaravine_app"), "old program");
  EXPECT_TRUE(beside().empty());
}

TEST_F(UpdaterTest, ThePagesCommandsSendProgressToTheChannelsEventBeforeTheyAnswer) {
  const std::string package = tar_gz({{"tessaravine_app", "new program"}});
  FakeChatServer server;
  server.push(reply(manifest("2.0.0", {{update_target(), {{"url", server.base_url() + "/p.tar.gz"},
                                                         {"signature", key_.signature_setting(package)}}}})));
  server.push(reply(package, "application/gzip"));

  platform::FakeEnv env;
  platform::FakeUi ui;
  boost::asio::io_context runtime;
  testing::RuntimeThreads worker(runtime);  // joined also when an assertion ends the test early
  AppHandle app(std::make_shared<AppCore>(env, ui, runtime));
  AppContext context;
  context.version = "1.9.4";
  context.updater = {server.base_url() + "/latest.json", key_.public_key_setting()};
  // Takes the path of the running program; the folder that contains it is the one the update
  // replaces.
  ASSERT_TRUE(add_updater(app, context, app_dir_ / "tessaravine_app").ok());
  Bridge bridge(app, CommandRegistry{}, plugin_commands());
  // Uses the call that answers with JSON text, as the page sees it. It returns that answer
  // together with the number of events that had already been sent when it came.
  auto call = [&](const std::string& name, const json& args) {
    std::optional<std::pair<bool, std::string>> answer;
    std::size_t events_before_answer = 0;
    bridge.call(name, args, [&](bool ok, std::string value) {
      // Counted inside the callback: after the loop it would be too late to tell an event sent
      // before the answer from one sent after it.
      events_before_answer = ui.events.size();
      answer.emplace(ok, std::move(value));
    });
    // Up to 2000 rounds of 5 ms, about ten seconds, since a call here includes the download and
    // the install.
    for (int i = 0; i < 2000 && !answer; ++i) {
      ui.run_posted();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(answer) << name;
    return std::make_pair(answer.value_or(std::make_pair(false, std::string("null"))), events_before_answer);
  };

  auto [check, unused] = call("plugin:updater|check", json::object());
  ASSERT_TRUE(check.first) << check.second;
  const long long rid = json::parse(check.second)["rid"];
  // The text in "onEvent" is used as the name of each progress event, so the page can tell the
  // events of one call from those of another.
  auto [installed, events] = call("plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:3"}, {"rid", rid}});
  EXPECT_TRUE(installed.first) << installed.second;
  EXPECT_EQ(installed.second, "null");
  ASSERT_GE(events, 3u);
  // The total equals the count at the answer, so no event came late; the page may stop listening
  // once it has the answer.
  EXPECT_EQ(ui.events.size(), events);
  for (const auto& [name, payload] : ui.events) EXPECT_EQ(name, "__CHANNEL__:3");
  EXPECT_EQ(json::parse(ui.events.front().second)["event"], "Started");
  EXPECT_EQ(json::parse(ui.events.back().second), (json{{"event", "Finished"}}));
  EXPECT_EQ(read_file(app_dir_ / "tessaravine_app"), "new program");

  // The missing event name is reported before the id is used, so it makes no difference that this
  // update is already installed.
  EXPECT_EQ(call("plugin:updater|download_and_install", {{"rid", rid}}).first.second,
            R"("download_and_install needs a text \"onEvent\" naming the progress event")");
  worker.finish();
}

TEST(UpdateVersions, CompareBySemanticVersioning) {
  // Each pair is older, then newer. Number parts compare as numbers, so rc.2 comes before rc.10.
  // The twenty-digit one doesn't fit in 64 bits and must still compare correctly. Numbers come
  // before text ("1" before "a", "0" before "0a"), and of two lists that agree so far the shorter
  // is older ("rc" before "rc.1").
  const std::pair<const char*, const char*> ordered[] = {
      {"1.9.4", "1.9.5"},        {"1.9.4", "1.10.0"},          {"1.9.4", "v2.0.0"},
      {"2.0.0-rc.1", "2.0.0"},   {"2.0.0-alpha", "2.0.0-beta"}, {"2.0.0-rc.2", "2.0.0-rc.10"},
      {"2.0.0-1", "2.0.0-a"},    {"2.0.0-rc", "2.0.0-rc.1"},   {"2.0.0-9", "2.0.0-99999999999999999999"},
      {"2.0.0-0", "2.0.0-0a"},   {"2.0.0-rc.1", "2.0.0-rc-1"},
  };
  for (auto [older, newer] : ordered) {
    auto a = parse_version(older), b = parse_version(newer);
    ASSERT_TRUE(a && b) << older << " " << newer;
    EXPECT_LT(compare_versions(*a, *b), 0) << older << " < " << newer;
    // The reverse order is checked too, because a comparison that always answered "less" would
    // pass the first check alone.
    EXPECT_GT(compare_versions(*b, *a), 0) << newer << " > " << older;
  }
  // Build data plays no part in the order, so these two versions count as equal.
  EXPECT_EQ(compare_versions(*parse_version("1.9.4+build.7"), *parse_version("1.9.4")), 0);
  // A single 0 is allowed as a number, "0a" is text and may begin with a zero, and build
  // identifiers may have leading zeros, as in "001".
  for (const char* good : {"1.2.3-0", "1.2.3-0a.b-c", "1.2.3+001.x-y", "1.2.3-rc.1+build.2"}) {
    EXPECT_TRUE(parse_version(good)) << good;
  }
  // Numbers of a pre-release have no leading zeros; build data is a list of
  // identifiers too.
  for (const char* bad : {"", "1.9", "1.9.4.1", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "latest", "1.2.3-alpha.01",
                          "1.2.3-00", "1.2.3+", "1.2.3+build..1", "1.2.3-rc.1+", "1.2.3+b.", "1.2.3-r_c", "1.2.3+b\xC3\xBC",
                          "1.2.3-+b"}) {
    // The rest fail for too few or too many numbers, an empty identifier such as in "a..b" or
    // before the plus in "-+b", or a character outside ASCII letters, digits and the hyphen.
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace tessaravine::app
