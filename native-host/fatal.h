#pragma once

// The host's exit on a failure it can't go on from. For the main thread at
// start-up.

#include <string_view>

namespace tessaravine::host {

// A start-up failure the host can't go on from: one line on stderr
// ("<message>" or "<message>: <detail>"), then exit code 101. Nothing goes
// to stdout, which carries only reply frames.
[[noreturn]] void fatal(std::string_view message, std::string_view detail = {});

}  // namespace tessaravine::host
