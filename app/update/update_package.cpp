/*
 * Checks that a downloaded package was signed with the configured key, unpacks it beside the
 * installed program and swaps the two folders. Verifying and installing are separate calls, and
 * install_package looks at no signature, so the caller must verify first. Unpacking goes through
 * Extraction, on a thread with a private working folder: an entry's name is cleaned, its kind
 * decided and its place taken in an in-memory tree before it is written. The duplicate and link
 * checks consult that tree, not the disk, so it has to record whatever is created.
 */
#include "app/update/update_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shared/util/logging.h"
#include "shared/util/os_error.h"
#include "shared/util/unique_fd.h"

namespace tessaravine::app::update {

namespace fs = std::filesystem;

namespace {

// ---- signatures -------------------------------------------------------------

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Returns views into `text`, so the decoded string must outlive them. A final newline adds no
// empty last line: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty line in the
// middle.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct PublicKey {
  std::string key_id;
  std::string key;
};

// Decodes twice: the configured text holds a whole file, and the first line in it that is neither
// empty nor an untrusted comment is Base64 again. That line must give 42 bytes, 2 for "Ed", 8 for
// the key id and 32 for the key. A bad line ends the search instead of moving on to the next.
std::optional<PublicKey> read_public_key(std::string_view key_b64) {
  auto file = base64_decode(key_b64);
  if (!file) return std::nullopt;
  for (auto line : lines_of(*file)) {
    if (line.empty() || line.starts_with("untrusted comment:")) continue;
    auto raw = base64_decode(line);
    if (!raw || raw->size() != 2 + kKeyIdBytes + kPublicKeyBytes || raw->substr(0, 2) != "Ed") return std::nullopt;
    return PublicKey{raw->substr(2, kKeyIdBytes), raw->substr(2 + kKeyIdBytes)};
  }
  return std::nullopt;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Ed25519 does its own hashing, so the digest argument of the init call stays null and the whole
// message goes through the one-shot call. A malformed key or a failed allocation counts as no
// match, and comparing with 1 turns OpenSSL's error results into false as well.
bool ed25519_verify(const std::string& key, std::string_view signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

// ---- archives ---------------------------------------------------------------

struct ReadArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteArchiveDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string size_text(std::uint64_t bytes) {
  // Only exact multiples get a unit: 2147483648 gives "2 GiB", but 1572864 is one and a half
  // mebibytes and stays "1572864 bytes".
  if (bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A relative name of parts that are neither empty, "." nor "..", as "a/b";
// nullopt for anything that could leave the folder.
std::optional<std::string> safe_relative(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // After the trimming above "./bin/" is "bin", while "./" and "/" are empty and refused here.
  // unpack_entry accepts the archive's own folder separately.
  if (name.empty() || name.front() == '/') return std::nullopt;
  for (auto rest = name;;) {
    auto end = rest.find('/');
    std::string_view part = rest.substr(0, end);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::string(name);
}

std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  for (auto rest = path;;) {
    auto end = rest.find('/');
    parts.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

// What the unpacking has made so far, by relative name.
struct Unpacked {
  enum class Kind { folder, file, link } kind;
  std::string target;  // of a link
};
using UnpackedTree = std::unordered_map<std::string, Unpacked>;

// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

// Follows the link at `name` to `target` the way the kernel would, through
// the links already unpacked; false when it leaves the folder at any step,
// is absolute, or loops. A name not unpacked (yet) is taken as a folder.
bool link_stays_inside(const UnpackedTree& tree, const std::string& name, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // `at` is the position reached and `pending` the parts still to walk. For a link "lib/x" to
  // "../bin", `at` starts as "lib", ".." empties it and "bin" is pushed, so the link stays inside.
  // With "../../bin" the second ".." finds `at` empty and the link is refused.
  std::vector<std::string> at = parts_of(name);
  at.pop_back();  // from the link's own folder
  std::deque<std::string> pending;
  for (auto& part : parts_of(target)) pending.push_back(std::move(part));
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(std::move(part));
    auto found = tree.find(joined(at));
    if (found == tree.end() || found->second.kind != Unpacked::Kind::link) continue;
    const std::string& next = found->second.target;
    // Two links that point at each other would refill `pending` for ever; the hop count ends the
    // walk at the 41st link.
    if (++hops > kMaxLinkHops || next.empty() || next.front() == '/') return false;
    // A link's target is resolved from the folder that holds the link. So the link's own name is
    // dropped and the target's parts go in front of whatever was still pending.
    at.pop_back();
    auto next_parts = parts_of(next);
    pending.insert(pending.begin(), next_parts.begin(), next_parts.end());
  }
  return true;
}

std::string error_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// Unpacks one archive into the working folder, entry by entry; run on a
// thread whose working folder is the target. The entry names are checked
// here before libarchive sees them, and libarchive's own secure-extraction
// checks stay on underneath. Every byte of the decompressed stream is
// counted as it is read, whether it is written or passed over.
class Extraction {
 public:
  Extraction(std::string_view package, std::uint64_t max_unpacked)
      : package_(package),
        max_unpacked_(max_unpacked),
        too_large_text_("the package unpacks to more than " + size_text(max_unpacked)) {}

  Result<void, std::string> run() {
    if (auto opened = open(); !opened) return opened;
    for (;;) {
      archive_entry* entry = nullptr;
      const int header = archive_read_next_header(in_.get(), &entry);
      // Tested before the header's result, because reading a header decompresses data too: an
      // archive over the limit is reported as too large even if it also ends or breaks here.
      if (too_large()) return too_large_text_;
      if (header == ARCHIVE_EOF) break;
      if (header != ARCHIVE_OK) return read_error();
      if (auto unpacked = unpack_entry(entry); !unpacked) return unpacked;
    }
    return finish();
  }

 private:
  Result<void, std::string> open() {
    in_.reset(archive_read_new());
    out_.reset(archive_write_disk_new());
    if (!in_ || !out_) return std::string("cannot start unpacking");
    archive_read_support_filter_gzip(in_.get());
    archive_read_support_format_tar(in_.get());
    // No option to restore owners, times or exact permissions is set. New files therefore belong
    // to the user running the update, and the modes chosen in write_entry are still subject to the
    // umask.
    archive_write_disk_set_options(out_.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    if (archive_read_open_memory(in_.get(), package_.data(), package_.size()) != ARCHIVE_OK) return read_error();
    return {};
  }

  // Counted on the decompressed stream, so a small package that inflates
  // without end is stopped at the limit. The count lags by the block just
  // handed out, so that block is added.
  bool too_large(std::size_t block = 0) const {
    // Tar headers and padding count as well as file contents, and exactly `max_unpacked_` bytes
    // are still allowed.
    return static_cast<std::uint64_t>(archive_filter_bytes(in_.get(), 0)) + block > max_unpacked_;
  }

  std::string read_error() const { return "the package's archive can't be read: " + error_text(in_.get()); }

  // The order matters: the name is cleaned, the kind decided and the place in the tree taken, and
  // only an entry that passed all three is written. Messages quote the archive's raw name, while
  // the tree and the disk use the cleaned one.
  Result<void, std::string> unpack_entry(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    auto relative = safe_relative(name);
    if (!relative) {
      // The archive's own folder.
      if (name == "." || name == "./") return pass_over_data();
      return "the package's archive holds a name outside its folder: " + name;
    }
    auto unpacked = kind_of(entry, name);
    if (!unpacked) return unpacked.error();
    auto placed = place(*relative, *unpacked, name);
    if (!placed) return placed.error();
    if (!*placed) return pass_over_data();  // a folder named again
    return write_entry(entry, *relative, *unpacked);
  }

  static Result<Unpacked, std::string> kind_of(archive_entry* entry, const std::string& name) {
    const auto type = archive_entry_filetype(entry);
    // Tested before the type, since an entry can carry a hard link target and still report itself
    // as a regular file.
    if (archive_entry_hardlink(entry) != nullptr) {
      return "the package's archive holds an entry of an unsupported kind: " + name;
    }
    if (type == AE_IFDIR) return Unpacked{Unpacked::Kind::folder, {}};
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      return Unpacked{Unpacked::Kind::link, target ? target : ""};
    }
    if (type == AE_IFREG) return Unpacked{Unpacked::Kind::file, {}};
    return "the package's archive holds an entry of an unsupported kind: " + name;
  }

  // Takes `relative` into the tree: false for a folder that is there
  // already. Nothing is written through a link or replaces what is there:
  // either could change where a link checked earlier leads.
  Result<bool, std::string> place(const std::string& relative, const Unpacked& unpacked, const std::string& name) {
    auto parts = parts_of(relative);
    std::vector<std::string> parent;
    // Missing parents are recorded as folders, so "a/b/c" on its own also enters "a" and "a/b". A
    // later link or file called "a" is then a duplicate, while a later folder entry "a/" counts as
    // named again and is passed over.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      parent.push_back(parts[i]);
      auto [place, added] = tree_.try_emplace(joined(parent), Unpacked{Unpacked::Kind::folder, {}});
      if (!added && place->second.kind != Unpacked::Kind::folder) {
        return "the package's archive holds a name below a link or file: " + name;
      }
    }
    if (auto existing = tree_.find(relative); existing != tree_.end()) {
      if (unpacked.kind == Unpacked::Kind::folder && existing->second.kind == Unpacked::Kind::folder) return false;
      return "the package's archive holds a name twice: " + name;
    }
    if (unpacked.kind == Unpacked::Kind::link && !link_stays_inside(tree_, relative, unpacked.target)) {
      return "the package's archive holds a link outside its folder: " + name;
    }
    tree_.emplace(relative, unpacked);
    if (unpacked.kind == Unpacked::Kind::link) links_.push_back(relative);
    return true;
  }

  Result<void, std::string> write_entry(archive_entry* entry, const std::string& relative, const Unpacked& unpacked) {
    archive_entry_set_pathname(entry, relative.c_str());
    if (unpacked.kind == Unpacked::Kind::folder) archive_entry_set_perm(entry, 0755);
    if (unpacked.kind == Unpacked::Kind::file) {
      // Any execute bit gives 0755 and none gives 0644, so 0700 becomes 0755 and 0600 becomes
      // 0644. Set-user-id and similar bits are dropped on the way.
      archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0111) ? 0755 : 0644);
    }
    if (archive_write_header(out_.get(), entry) != ARCHIVE_OK) {
      return "cannot create " + relative + ": " + error_text(out_.get());
    }
    if (auto data = read_data(unpacked.kind == Unpacked::Kind::file ? &relative : nullptr); !data) return data;
    if (archive_write_finish_entry(out_.get()) != ARCHIVE_OK) {
      return "cannot write " + relative + ": " + error_text(out_.get());
    }
    if (unpacked.kind == Unpacked::Kind::file) {
      if (auto synced = sync_file(relative); !synced) return synced;
    }
    // Entries passed over never get here, so an archive that holds just "./" is reported as empty
    // by finish().
    ++entries_;
    return {};
  }

  // Reads the rest of the entry's data, counting it as it is decompressed,
  // and writes it to `into` when given. Data left to the next header would
  // be decompressed whole before any count is looked at.
  Result<void, std::string> read_data(const std::string* into) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    while ((read = archive_read_data_block(in_.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      // The size is tested before the write, so the block that crosses the limit never reaches the
      // disk.
      if (too_large(size)) return too_large_text_;
      if (into != nullptr && archive_write_data_block(out_.get(), block, size, offset) != ARCHIVE_OK) {
        return "cannot write " + *into + ": " + error_text(out_.get());
      }
    }
    if (read != ARCHIVE_EOF) return read_error();
    return {};
  }

  Result<void, std::string> pass_over_data() { return read_data(nullptr); }

  // On disk before the folders are swapped.
  static Result<void, std::string> sync_file(const std::string& relative) {
    // The name resolves against the unpacking thread's working folder, so this has to run on that
    // thread. O_NOFOLLOW makes the open fail if the last part of the name is a link.
    const UniqueFd fd(::open(relative.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) return "cannot write " + relative + ": " + OsError::last().text();
    return {};
  }

  Result<void, std::string> finish() {
    if (archive_write_close(out_.get()) != ARCHIVE_OK) {
      return std::string("cannot finish unpacking: ") + error_text(out_.get());
    }
    // A link may lead through one unpacked after it: every link once more,
    // against everything the package holds.
    for (const auto& name : links_) {
      // place() puts a link's name into both `links_` and the tree, so at() finds each one.
      if (!link_stays_inside(tree_, name, tree_.at(name).target)) {
        return "the package's archive holds a link outside its folder: " + name;
      }
    }
    if (entries_ == 0) return std::string("the package's archive is empty");
    return {};
  }

  std::string_view package_;
  std::uint64_t max_unpacked_;
  std::string too_large_text_;
  std::unique_ptr<archive, ReadArchiveDeleter> in_;
  std::unique_ptr<archive, WriteArchiveDeleter> out_;
  UnpackedTree tree_;
  std::vector<std::string> links_;  // in the archive's order
  std::size_t entries_ = 0;
};

bool writable(const fs::path& folder, std::string& why) {
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
  why = OsError::last().text();
  return false;
}

}  // namespace

// Collects 6 bits per character and emits a byte once 8 are held. For "TWE=" the values are 19, 22
// and 4: the first two make 12 bits, which emit 'M' and leave 4; the third makes 10, which emit
// 'a' and leave 2 that are dropped.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') {
      padding = true;
      continue;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return std::nullopt;
    if (padding) return std::nullopt;  // data after padding
    // Bits already emitted stay above the live ones until they are shifted out. The buffer is
    // unsigned, so losing them is well defined, and the mask below cuts them from the output byte.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  if (bits >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

// Stops at the first broken rule, in an order the code depends on: the line count is tested before
// lines are indexed, and decoded sizes before substr cuts them. `lines` holds views into `*file`,
// which must therefore stay alive and unchanged until the end.
Result<void, std::string> verify_signature(std::string_view package, std::string_view signature_b64,
                                           std::string_view public_key_b64) {
  auto key = read_public_key(public_key_b64);
  if (!key) return std::string("the configured update public key is not valid");
  auto file = base64_decode(signature_b64);
  if (!file) return std::string("the update's signature is not valid Base64 text");
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: ")) {
    return std::string("the update's signature is not a signature file");
  }
  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != 2 + kKeyIdBytes + kSignatureBytes || !global ||
      global->size() != kSignatureBytes) {
    return std::string("the update's signature is not a signature file");
  }
  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::string("the update's signature uses an unknown algorithm");
  // Comparing the ids proves nothing about the package; it gives a package signed with another key
  // its own message instead of a plain mismatch.
  if (signature->substr(2, kKeyIdBytes) != key->key_id) {
    return std::string("the update was signed with another key than the configured one");
  }
  const std::string_view signed_bytes = std::string_view(*signature).substr(2 + kKeyIdBytes);
  std::optional<std::string> digest;
  if (algorithm == "ED") {
    digest = blake2b512(package);
    if (!digest) return std::string("cannot compute the package's digest");
  }
  if (!ed25519_verify(key->key, signed_bytes, digest ? std::string_view(*digest) : package)) {
    return std::string("the update's signature does not match the downloaded package");
  }
  // 17 is the length of "trusted comment: ", so only the text after that prefix is appended to the
  // first signature's 64 bytes. lines_of has already removed a trailing carriage return, which
  // would otherwise change the signed message.
  const std::string trusted = std::string(signed_bytes) + std::string(lines[2].substr(17));
  if (!ed25519_verify(key->key, *global, trusted)) {
    return std::string("the update's signature has a trusted comment that was changed");
  }
  return {};
}

Result<void, std::string> unpack_tar_gz(std::string_view archive, const fs::path& into,
                                        std::uint64_t max_unpacked_bytes) {
  if (archive.size() < 2 || archive[0] != '\x1f' || archive[1] != '\x8b') {
    return std::string("the package is not a valid gzip archive");
  }
  // libarchive writes relative to the working folder, which the process's
  // threads share; the unpacking runs on a thread with a working folder of
  // its own, which ends with it.
  Result<void, std::string> result = std::string("the unpacking did not run");
  try {
    std::thread worker([&] {
      // An exception that leaves a thread's function ends the process, so it is caught in here and
      // turned into a result. The outer catch handles a thread that could not be started.
      try {
        // unshare must come before chdir: until the thread has its own copy, chdir would move the
        // working folder of the whole process.
        if (::unshare(CLONE_FS) != 0 || ::chdir(into.c_str()) != 0) {
          result = "cannot unpack into " + into.string() + ": " + OsError::last().text();
          return;
        }
        result = Extraction(archive, max_unpacked_bytes).run();
      } catch (const std::exception& error) {
        result = std::string("cannot unpack: ") + error.what();
      }
    });
    // The worker holds references to locals of this function. Joining before the return keeps them
    // alive and makes `result` readable without a lock.
    worker.join();
  } catch (const std::system_error& error) {
    return std::string("cannot start unpacking: ") + error.what();
  }
  return result;
}

Result<void, std::string> install_package(std::string_view package, const fs::path& app_dir,
                                          std::string_view program_name) {
  const fs::path folder = app_dir.lexically_normal();
  const fs::path parent = folder.parent_path();
  std::string why;
  // The parent must be writable too, because the staging folder is created there and the swap
  // changes its entries.
  if (!writable(folder, why) || !writable(parent, why)) {
    return "the application folder " + folder.string() + " is not writable (" + why +
           "); install the update as a user who may change it";
  }

  // Unpacked beside the program so the swap is a rename on one file system.
  std::string staging_name = (parent / ("." + folder.filename().string() + ".update-XXXXXX")).string();
  // mkdtemp replaces the X's in the string itself, which then holds the real name. It creates the
  // folder with mode 0700, hence the wider mode set below before this folder takes the program's
  // place.
  if (::mkdtemp(staging_name.data()) == nullptr) {
    return "cannot create a folder beside " + folder.string() + ": " + OsError::last().text();
  }
  const fs::path staging = staging_name;
  ::chmod(staging.c_str(), 0755);
  auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  };

  if (auto unpacked = unpack_tar_gz(package, staging); !unpacked) {
    discard();
    return "cannot unpack the update: " + unpacked.error();
  }
  std::error_code error;
  // The program must sit at the top of the package. symlink_status does not follow links, so a
  // link by that name is refused just like a missing file.
  if (!fs::is_regular_file(fs::symlink_status(staging / std::string(program_name), error))) {
    discard();
    return "the update package does not hold the program " + std::string(program_name);
  }

  // Both names stay valid at every moment: an exchange where the file system
  // offers it, else two renames with the first undone on failure.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    // These codes mean that the kernel or the file system offers no exchange, so the two renames
    // are tried. With any other code nothing has moved, and it is enough to remove the staging
    // folder and report.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      // Read before discard(), whose own file calls could overwrite errno.
      std::string reason = OsError::last().text();
      discard();
      return "cannot put the update in place of " + folder.string() + ": " + reason;
    }
    std::string old_name = (parent / ("." + folder.filename().string() + ".old-XXXXXX")).string();
    // mkdtemp picks an unused name and rmdir frees it again for the rename. The chain stops at the
    // first step that fails, so errno still belongs to that step.
    if (::mkdtemp(old_name.data()) == nullptr || ::rmdir(old_name.c_str()) != 0 ||
        ::rename(folder.c_str(), old_name.c_str()) != 0) {
      std::string reason = OsError::last().text();
      discard();
      return "cannot move " + folder.string() + " aside: " + reason;
    }
    if (::rename(staging.c_str(), folder.c_str()) != 0) {
      std::string reason = OsError::last().text();
      ::rename(old_name.c_str(), folder.c_str());
      discard();
      return "cannot put the update in place of " + folder.string() + ": " + reason;
    }
    // Moves the old version to the staging name, where an exchange would have left it, so both
    // ways share the cleanup below.
    fs::rename(old_name, staging, error);
  }
  // The previous version now sits at the staging name.
  fs::remove_all(staging, error);
  // The new version is already in place at this point, so a leftover folder is only logged and the
  // installation still succeeds.
  if (error) {
    logger("tessaravine_app_lib::updater")
        ->warn("The previous version at {} was not removed: {}", staging.string(), error.message());
  }
  return {};
}

}  // namespace tessaravine::app::update
