/*
 * Reads and writes a two-member record declared in the test itself, to check the JSON engine
 * without the program's own types.
 */
#include <gtest/gtest.h>

#include "shared/json/record.h"

namespace {
struct Probe {
  std::string name;
  std::optional<std::int32_t> order;
};
}  // namespace

// Has to come before the first from_text on Probe, which would otherwise use the general template.
template <>
struct tessaravine::json::Record<Probe> {
  static constexpr std::string_view name = "Probe";
  static constexpr Field<Probe> fields[] = {
      field<&Probe::name>("name"),
      field<&Probe::order>("order"),
  };
};

using namespace tessaravine;

TEST(EngineSmoke, ReadsAndWrites) {
  auto r = json::from_text<Probe>(R"({"name":"a","order":3})");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(json::to_text(*r), R"({"name":"a","order":3})");
  auto e = json::from_text<Probe>("{}");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().text(), "missing field `name` at line 1 column 2");
}
