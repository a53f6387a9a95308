// Builds gzip-compressed tar archives from arbitrary bytes and unpacks them
// as the updater does. The input is read as entries (kind, name, content),
// so the names and links reach the unpacking checks with valid headers; an
// input starting with 0xFF is taken as the tar itself. Besides "never
// crash", nothing may appear beside the target folder, and after a
// successful unpacking every link in it must lead inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/update/update_package.h"
#include "tests/support/tar_archive.h"

namespace fs = std::filesystem;
using namespace tessaravine::app;

namespace {

fs::path fence;  // holds only the target folder, "into"

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool done() const { return at >= size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string text(std::size_t n) {
    n = std::min(n, size - std::min(at, size));
    std::string out(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    return out;
  }
};

std::string entries_to_tar(Reader in) {
  static constexpr char kKinds[] = {'0', '5', '2', '1', '0', '5', '2', '3', '4', '6', 'x', 'L'};
  std::string tar;
  while (!in.done()) {
    const std::uint8_t kind = in.byte();
    const std::string name = in.text(in.byte() % 100);
    const std::string content = in.text(in.byte());
    const char type = kKinds[kind % sizeof kKinds];
    const bool linked = type == '1' || type == '2';
    const unsigned mode = (kind & 0x80) ? 0755 : 0644;
    // A link's content is its target; any other entry carries it as data.
    tar += linked ? tessaravine::testing::ustar_entry(name, type, mode, {}, content)
                  : tessaravine::testing::ustar_entry(name, type, mode, content);
  }
  return tar + tessaravine::testing::ustar_end();
}

bool inside(const fs::path& path, const fs::path& folder) {
  auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed where there is such a folder: every file is synced.
  const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string name = (base / "tv-unpack-fuzz-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) std::abort();
  fence = fs::canonical(name);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(fence, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const bool raw = size > 0 && data[0] == 0xFF;
  const std::string tar = raw ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : entries_to_tar(in);
  const fs::path into = fence / "into";
  fs::create_directory(into);
  const auto unpacked = update::unpack_tar_gz(tessaravine::testing::gzip(tar, 1), into, 64 << 10);
  if (!unpacked.ok() && unpacked.error().empty()) std::abort();

  for (const auto& entry : fs::directory_iterator(fence)) {
    if (entry.path() != into) std::abort();  // written beside the folder
  }
  if (unpacked.ok()) {
    for (const auto& entry : fs::recursive_directory_iterator(into)) {
      if (!entry.is_symlink()) continue;
      std::error_code error;
      const fs::path target = fs::weakly_canonical(entry.path(), error);
      if (error || !inside(target, into)) std::abort();  // a link that leaves
    }
  }
  fs::remove_all(into);
  return 0;
}
