#pragma once

// The memory of one document's tree. The parser makes millions of small
// allocations for a large file (several per tag and attribute); cutting them
// from one reserved region costs a pointer bump each, faults the memory in
// large pages where the system allows, and frees the tree at once. A block
// given back goes on a free list of its size and is handed out again first:
// a size word before each block says which list. Large blocks (growing text
// buffers) and whatever no longer fits in the region come from malloc.
//
// First touching fresh memory costs the system about as much as the parse
// itself spends on it, so for a large file a second thread faults the
// region in a few large pages ahead of the parse, leaving contents alone.
//
// Used by the thread that builds the tree (the fault-ahead thread is the
// arena's own).

#include <atomic>
#include <cstddef>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessaravine::app::html {

class ParseArena {
 public:
  explicit ParseArena(std::size_t input_size);
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // Uninitialised memory for `size` bytes, aligned for any of the parser's
  // structures; throws std::bad_alloc when the system has none.
  void* take(std::size_t size);
  void give_back(void* block);

  // Whether [at, at + size) lies in the part of the region handed out so
  // far, which can be read at any time (whatever it holds now).
  bool holds(const void* at, std::size_t size) const {
    const auto* begin = static_cast<const char*>(at);
    return begin >= base_ && size <= used_ && begin <= base_ + used_ - size;
  }

  // Bytes handed out and not given back.
  std::size_t live_bytes() const { return live_; }

  // Once the tree is built nothing more is cut from the region.
  void stop_faulting();

 private:
  void* take_from_region(std::size_t rounded);
  void fault_ahead();

  char* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::size_t next_request_ = 0;
  std::size_t live_ = 0;
  std::unordered_map<void*, std::size_t> malloced_;
  // A free list per size in words, below the large-block size.
  std::vector<void*> free_;

  std::atomic<std::size_t> wanted_;
  std::thread faulter_;
};

}  // namespace tessaravine::app::html
