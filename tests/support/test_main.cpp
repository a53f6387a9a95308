#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No test may touch the real user's folders: the whole program runs with
  // HOME and the XDG folders inside one temporary folder.
  tessaravine::testing::isolate_user_folders();
  return RUN_ALL_TESTS();
}
