#pragma once

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaravine {

// The process's allocator settings, made once at start before any thread.
//
// A large reply holds a lot of memory while it is built: a listing of
// 100,000 bookmarks about 180 MB of records and text. By default glibc gives
// every thread an arena of its own, takes blocks of more than a few MB
// straight from the system and gives freed memory back as soon as the top of
// the heap is free, so each listing, on whichever worker takes it, faulted
// all of those pages in again one by one. Here all threads share one arena,
// large blocks come from it too, and up to 256 MB of free memory is kept for
// the next request. The cost: after a large listing the process stays at
// about its peak (in the API benchmark less than with an arena per worker,
// which kept their own leftovers). Elsewhere the allocator is left as it is.
inline void configure_allocator() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace tessaravine
