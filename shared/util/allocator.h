#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaravine {

// The process's allocator settings, made once at start before any thread.
//
// With glibc every thread that allocates gets an arena of its own, and
// memory freed in a thread's arena goes back to the system as soon as the
// top of it is free. A large reply (a listing of 100,000 bookmarks holds
// about 180 MB while it is built) then runs on whichever worker takes the
// request and faults all of its pages in again, one by one, each time. One
// arena shared by all threads lets each listing reuse the memory the
// previous one freed, and keeps less memory resident after it than an arena
// per worker does. Elsewhere the allocator is left as it is.
inline void configure_allocator() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace tessaravine
