#include "app/bookmark_html/parse_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ARENA_POISON 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TV_ARENA_POISON 1
#endif
#ifdef TV_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace tessaravine::app::html {

namespace {

constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kLargeBlock = 64u << 10;
// How far ahead of the parse memory is faulted in: more than it uses while
// one large page is being faulted, little beside the tree.
constexpr std::size_t kFaultAhead = 8 * kHugePage;
constexpr std::size_t kFaultAheadFrom = 1u << 20;
constexpr std::size_t kStop = ~std::size_t{0};
// The size word before each block of the region.
constexpr std::size_t kHeader = 8;

std::size_t rounded_size(std::size_t size) { return size == 0 ? 8 : (size + 7) & ~std::size_t{7}; }

// Blocks on a free list are off limits until handed out again (checked
// where the build has an address sanitizer).
void poison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef TV_ARENA_POISON
  ASAN_POISON_MEMORY_REGION(block, size);
#endif
}

void unpoison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef TV_ARENA_POISON
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}

}  // namespace

ParseArena::ParseArena(std::size_t input_size) : free_(kLargeBlock / 8, nullptr), wanted_(kFaultAhead) {
  // The tree of a typical file takes about 8 to 16 bytes per input byte.
  const std::size_t wanted = input_size * 24 + (64u << 20);
  void* region =
      ::mmap(nullptr, wanted + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return;  // malloc for everything
  mapping_ = static_cast<char*>(region);
  mapping_size_ = wanted + kHugePage;
  // Large pages need an aligned start.
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  base_ = mapping_ + ((kHugePage - start % kHugePage) % kHugePage);
  size_ = wanted;
  ::madvise(base_, size_, MADV_HUGEPAGE);
  // Small inputs are over before a thread would have started.
  if (input_size >= kFaultAheadFrom) faulter_ = std::thread([this] { fault_ahead(); });
}

ParseArena::~ParseArena() {
  stop_faulting();
  for (const auto& [block, size] : malloced_) std::free(block);
  // The next mapping may get the same addresses.
  if (base_ != nullptr) unpoison(base_, size_);
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
}

void ParseArena::stop_faulting() {
  if (!faulter_.joinable()) return;
  wanted_.store(kStop, std::memory_order_release);
  wanted_.notify_one();
  faulter_.join();
}

void* ParseArena::take(std::size_t size) {
  // The parser's structures hold nothing wider than a pointer.
  const std::size_t rounded = rounded_size(size);
  live_ += rounded;
  if (rounded < kLargeBlock) {
    if (void* block = take_from_region(rounded)) return block;
  }
  void* block = std::malloc(rounded);
  if (block == nullptr) throw std::bad_alloc();
  malloced_.emplace(block, rounded);
  return block;
}

void* ParseArena::take_from_region(std::size_t rounded) {
  void*& free = free_[rounded / 8];
  if (free != nullptr) {
    void* block = free;
    unpoison(block, rounded);
    free = *static_cast<void**>(block);
    return block;
  }
  if (size_ - used_ < rounded + kHeader) return nullptr;
  char* header = base_ + used_;
  *reinterpret_cast<std::size_t*>(header) = rounded;
  used_ += rounded + kHeader;
  // One wake-up per large page used.
  if (used_ >= next_request_) {
    next_request_ = used_ + kHugePage;
    wanted_.store(used_ + kFaultAhead, std::memory_order_release);
    wanted_.notify_one();
  }
  return header + kHeader;
}

void ParseArena::give_back(void* block) {
  if (block == nullptr) return;
  if (holds(block, 0)) {
    const std::size_t rounded = *reinterpret_cast<const std::size_t*>(static_cast<char*>(block) - kHeader);
    live_ -= rounded;
    void*& free = free_[rounded / 8];
    *static_cast<void**>(block) = free;
    free = block;
    poison(block, rounded);
    return;
  }
  auto found = malloced_.find(block);
  if (found == malloced_.end()) return;
  live_ -= found->second;
  malloced_.erase(found);
  std::free(block);
}

// Runs on `faulter_`: faults in the region up to what is wanted, one large
// page at a time so that a stop is seen soon, then waits for more.
void ParseArena::fault_ahead() {
  std::size_t done = 0;
  for (;;) {
    const std::size_t wanted = wanted_.load(std::memory_order_acquire);
    if (wanted == kStop) return;
    if (done >= std::min(wanted, size_)) {
      wanted_.wait(wanted, std::memory_order_acquire);
      continue;
    }
    const std::size_t length = std::min(kHugePage, size_ - done);
    // Faults the pages in writable without changing what they hold: the
    // parse may be writing there already. Unsupported: nothing to do.
    if (::madvise(base_ + done, length, MADV_POPULATE_WRITE) != 0) return;
    done += length;
  }
}

}  // namespace tessaravine::app::html
