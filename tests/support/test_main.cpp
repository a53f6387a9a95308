#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/ports.h"
#include "tests/support/sandbox.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No test may touch the real user's folders: the whole program runs with
  // HOME and the XDG folders inside one temporary folder.
  tessaravine::testing::isolate_user_folders();
#ifdef TV_USES_FIXED_PORTS
  // A program on the fixed ports (the user's own app) would be driven in
  // place of the app these tests start: stop before any test runs.
  if (const int port = tessaravine::testing::taken_fixed_port(); port != 0) {
    std::fprintf(stderr, "%s\n", tessaravine::testing::port_taken_message(port).c_str());
    return 1;
  }
#endif
  return RUN_ALL_TESTS();
}
