#pragma once

// Reading a bookmark file outside the common shape in a process of its own,
// as browsers treat what they load from outside. The general parse runs in
// the reader program (kReaderProgram, installed beside the app) under limits
// the system enforces: processor time and address space in proportion to
// the file, and a deadline the app keeps. The parse's own limits
// (parse_limits.h) stop that process at once when the file goes past one of
// them. A crash or a system limit ends only the reader, and the import is
// refused with its text.
//
// read_in_reader_process is safe from any thread (it starts the reader
// without fork) and blocks the calling thread until the reader is done.

#include <string>
#include <string_view>

#include "app/bookmark_html/bookmark_html.h"
#include "app/bookmark_html/trace_buffer.h"
#include "shared/util/result.h"

namespace tessaravine::app::html {

inline constexpr const char* kReaderProgram = "tessaravine_bookmark_reader";

// Reads `text` in the reader program found beside the running program: its
// trace goes to `trace`, each top-level item to `take`. Fails with the
// reading's own texts; with "The file is too complex to import" when a
// system limit or the deadline stopped the reader; with "The file could
// not be read safely" when the reader could not start or ended otherwise.
Result<void, std::string> read_in_reader_process(std::string_view text, TraceBuffer& trace, const ItemSink& take);

// The reader program's work: reads the text that read_in_reader_process
// sends on its standard input, limits its own process for that size where
// the system lets it (app/platform/reader_launch.h), reads the text with
// the general parse and writes the messages (reader_messages.h) to its
// standard output. Returns the exit status.
int run_reader_program();

}  // namespace tessaravine::app::html
