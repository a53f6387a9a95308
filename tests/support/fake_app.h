#pragma once

// An application handle over the in-memory platform with a temporary data
// folder and a command registry, for tests that call commands in-process. Used
// by one test thread at a time.

#include <boost/asio/io_context.hpp>
#include <memory>

#include "app/commands/bridge.h"
#include "app/platform/fake/fake_platform.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {

struct FakeApp {
  TempDir data;
  app::platform::FakeEnv env;
  app::platform::FakeUi ui;
  boost::asio::io_context runtime;
  app::AppHandle app{std::make_shared<app::AppCore>(env, ui, runtime)};
  app::CommandRegistry registry;
};

}  // namespace tessaravine::testing
