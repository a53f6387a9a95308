#pragma once

// One line of the program's own output, written whole and flushed at once:
// supervisors and tests read the output while the program runs. Safe from any
// thread.

#include <cstdio>
#include <string>

namespace tessaravine::app {

inline void print_line(std::FILE* stream, const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

inline void print_line(const std::string& line) { print_line(stdout, line); }

}  // namespace tessaravine::app
