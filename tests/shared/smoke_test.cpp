#include <gtest/gtest.h>

#include "shared/db/sqlite.h"
#include "tests/support/sandbox.h"

using namespace tessaravine;

TEST(Engine, IsSqlcipher) {
  auto conn = db::Connection::open(":memory:");
  auto version = conn.query_scalar<std::string>("PRAGMA cipher_version");
  EXPECT_EQ(version.rfind("4.", 0), 0u) << version;
}
