#include "app/update/update_package.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "shared/util/logging.h"

namespace tessaravine::app::update {

namespace fs = std::filesystem;

namespace {

// ---- signatures -------------------------------------------------------------

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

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

constexpr std::size_t kMaxUnpackedBytes = std::size_t{2} << 30;

Result<void, std::string> gunzip(std::string_view data, std::string& out) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::string("cannot start decompressing");
  out.clear();
  std::array<char, 1 << 16> buffer{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&stream);
      return std::string("the package is not a valid gzip archive");
    }
    out.append(buffer.data(), buffer.size() - stream.avail_out);
    if (out.size() > kMaxUnpackedBytes) {
      inflateEnd(&stream);
      return std::string("the package unpacks to more than 2 GiB");
    }
    if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      return std::string("the package's archive is cut off");
    }
  }
  inflateEnd(&stream);
  return {};
}

// An octal tar number field (NUL or space terminated), or a GNU base-256 one.
std::optional<std::uint64_t> tar_number(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80) != 0) {
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < field.size(); ++i) {
      if (value >> 56) return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + (field[i] - '0');
  if (i < field.size() && field[i] != '\0' && field[i] != ' ') return std::nullopt;
  return value;
}

std::string_view c_field(std::string_view block, std::size_t offset, std::size_t length) {
  std::string_view field = block.substr(offset, length);
  return field.substr(0, field.find('\0'));
}

// A relative name of parts that are neither empty, "." nor ".."; nullopt
// for anything that could leave the folder.
std::optional<fs::path> safe_relative(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path path;
  for (auto line = name; !line.empty();) {
    auto end = line.find('/');
    std::string_view part = line.substr(0, end);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    path /= std::string(part);
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  return path;
}

// The "path" record of a pax extended header, if there is one.
std::optional<std::string> pax_path(std::string_view records) {
  while (!records.empty()) {
    auto space = records.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::size_t size = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    if (size <= space + 1 || size > records.size()) return std::nullopt;
    std::string_view record = records.substr(space + 1, size - space - 2);  // without the newline
    if (record.starts_with("path=")) return std::string(record.substr(5));
    records.remove_prefix(size);
  }
  return std::nullopt;
}

Result<void, std::string> write_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return "cannot create " + path.string() + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      return "cannot write " + path.string() + ": " + std::strerror(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return {};
}

bool writable(const fs::path& folder, std::string& why) {
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
  why = std::strerror(errno);
  return false;
}

}  // namespace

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
    else if (c == '=') { padding = true; continue; }
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return std::nullopt;
    if (padding) return std::nullopt;  // data after padding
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
  const std::string trusted = std::string(signed_bytes) + std::string(lines[2].substr(17));
  if (!ed25519_verify(key->key, *global, trusted)) {
    return std::string("the update's signature has a trusted comment that was changed");
  }
  return {};
}

Result<void, std::string> unpack_tar_gz(std::string_view archive, const fs::path& into) {
  std::string unpacked;
  if (auto inflated = gunzip(archive, unpacked); !inflated) return inflated;
  std::string_view tar = unpacked;
  std::optional<std::string> long_name;
  std::size_t entries = 0;
  for (std::size_t at = 0;;) {
    if (at + 512 > tar.size()) return std::string("the package's archive is cut off");
    std::string_view block = tar.substr(at, 512);
    if (block.find_first_not_of('\0') == std::string_view::npos) break;  // the end marker
    auto size = tar_number(block.substr(124, 12));
    auto mode = tar_number(block.substr(100, 8));
    if (!size || !mode) return std::string("the package's archive has a damaged entry");
    const std::size_t data_at = at + 512;
    if (*size > tar.size() - data_at) return std::string("the package's archive is cut off");
    std::string_view data = tar.substr(data_at, *size);
    at = data_at + (*size + 511) / 512 * 512;
    const char type = block[156];

    if (type == 'L') {  // the next entry's long name
      long_name = std::string(data.substr(0, data.find('\0')));
      continue;
    }
    if (type == 'x') {
      if (auto path = pax_path(data)) long_name = *path;
      continue;
    }
    if (type == 'g') continue;

    std::string name;
    if (long_name) {
      name = std::move(*long_name);
      long_name.reset();
    } else {
      std::string_view prefix = block.substr(257, 6) == std::string_view("ustar\0", 6) || block.substr(257, 5) == "ustar"
                                    ? c_field(block, 345, 155)
                                    : std::string_view{};
      name = prefix.empty() ? std::string(c_field(block, 0, 100))
                            : std::string(prefix) + "/" + std::string(c_field(block, 0, 100));
    }
    auto relative = safe_relative(name);
    if (!relative) {
      if (name == "." || name == "./") continue;
      return "the package's archive holds a name outside its folder: " + name;
    }
    const fs::path target = into / *relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return "cannot create " + target.parent_path().string() + ": " + error.message();

    if (type == '5') {
      fs::create_directory(target, error);
      if (error) return "cannot create " + target.string() + ": " + error.message();
    } else if (type == '0' || type == '\0' || type == '7') {
      const mode_t file_mode = (*mode & 0111) != 0 ? 0755 : 0644;
      if (auto written = write_file(target, data, file_mode); !written) return written;
    } else if (type == '2') {
      const std::string link(c_field(block, 157, 100));
      // A link may only point at a place inside the folder.
      fs::path resolved = (relative->parent_path() / link).lexically_normal();
      if (link.empty() || link.front() == '/' || resolved.empty() || *resolved.begin() == "..") {
        return "the package's archive holds a link outside its folder: " + name;
      }
      fs::create_symlink(link, target, error);
      if (error) return "cannot create " + target.string() + ": " + error.message();
    } else {
      return "the package's archive holds an entry of an unsupported kind: " + name;
    }
    ++entries;
  }
  if (entries == 0) return std::string("the package's archive is empty");
  return {};
}

Result<void, std::string> install_package(std::string_view package, const fs::path& app_dir,
                                          std::string_view program_name) {
  const fs::path folder = app_dir.lexically_normal();
  const fs::path parent = folder.parent_path();
  std::string why;
  if (!writable(folder, why) || !writable(parent, why)) {
    return "the application folder " + folder.string() + " is not writable (" + why +
           "); install the update as a user who may change it";
  }

  // Unpacked beside the program so the swap is a rename on one file system.
  std::string staging_name = (parent / ("." + folder.filename().string() + ".update-XXXXXX")).string();
  if (::mkdtemp(staging_name.data()) == nullptr) {
    return "cannot create a folder beside " + folder.string() + ": " + std::strerror(errno);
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
  if (!fs::is_regular_file(fs::symlink_status(staging / std::string(program_name), error))) {
    discard();
    return "the update package does not hold the program " + std::string(program_name);
  }

  // Both names stay valid at every moment: an exchange where the file system
  // offers it, else two renames with the first undone on failure.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      std::string reason = std::strerror(errno);
      discard();
      return "cannot put the update in place of " + folder.string() + ": " + reason;
    }
    std::string old_name = (parent / ("." + folder.filename().string() + ".old-XXXXXX")).string();
    if (::mkdtemp(old_name.data()) == nullptr || ::rmdir(old_name.c_str()) != 0 ||
        ::rename(folder.c_str(), old_name.c_str()) != 0) {
      std::string reason = std::strerror(errno);
      discard();
      return "cannot move " + folder.string() + " aside: " + reason;
    }
    if (::rename(staging.c_str(), folder.c_str()) != 0) {
      std::string reason = std::strerror(errno);
      ::rename(old_name.c_str(), folder.c_str());
      discard();
      return "cannot put the update in place of " + folder.string() + ": " + reason;
    }
    fs::rename(old_name, staging, error);
  }
  // The previous version now sits at the staging name.
  fs::remove_all(staging, error);
  if (error) {
    logger("tessaravine_app_lib::updater")->warn("The previous version at {} was not removed: {}", staging.string(),
                                                  error.message());
  }
  return {};
}

}  // namespace tessaravine::app::update
