#include "app/bookmark_html/reader_process.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "app/bookmark_html/parse_limits.h"
#include "app/bookmark_html/reader_messages.h"
#include "app/platform/reader_launch.h"
#include "shared/util/logging.h"

namespace tessaravine::app::html {

namespace {

using platform::ReaderClock;
using platform::ReaderEnd;
using platform::ReaderExchange;
using platform::ReaderLimits;

// What the app sends first: these bytes, then the text's size (eight bytes,
// little endian), then the text.
constexpr char kMagic[4] = {'T', 'V', 'B', 'R'};
constexpr std::size_t kRequestHeader = sizeof(kMagic) + 8;
constexpr std::uint64_t kLargestText = std::uint64_t{1} << 30;

// The system's limits on the reader for a text of `size` bytes. The parse's
// own budgets stop any file long before these; they bound what those cannot
// see. Processor time: a browser's file reads at several megabytes a second,
// the budgets let a file cost about a tenth of that.
ReaderLimits reader_limits(std::size_t size) {
  const std::uint64_t cpu_seconds = 10 + size / (std::size_t{1} << 20);
  // The tree's budget, the texts (the file, its escaped copy, the items and
  // the trace) and the program itself.
  const std::uint64_t address_space = tree_memory_budget(size) + 32 * size + (std::size_t{1} << 30);
  // Time on a busy machine passes faster than processor time.
  return {cpu_seconds, address_space, std::chrono::seconds(2 * cpu_seconds + 30)};
}

auto log() { return logger("tessaravine_app_lib::import"); }

std::string request_header(std::size_t size) {
  std::string header(kMagic, sizeof(kMagic));
  for (int shift = 0; shift < 64; shift += 8)
    header += static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF);
  return header;
}

// Where a refusal met inside the parse is sent from.
MessageWriter* reader_messages = nullptr;

[[noreturn]] void stop_reading(Refusal why) {
  reader_messages->refused(why);
  std::_Exit(0);
}

}  // namespace

Result<void, std::string> read_in_reader_process(std::string_view text, TraceBuffer& trace, const ItemSink& take) {
  const auto program = platform::program_beside_this_one(kReaderProgram);
  if (!program) {
    log()->error("The bookmark file reader {} is not beside the program", kReaderProgram);
    return refusal_text(Refusal::unchecked);
  }
  const ReaderLimits limits = reader_limits(text.size());
  auto started = platform::LaunchedReader::start(*program, limits);
  if (!started) {
    log()->error("{}", started.error());
    return refusal_text(Refusal::unchecked);
  }
  const auto reader = *std::move(started);

  // The reader's output grows with the file; far more means it went wrong.
  MessageReader messages(trace, take, 64 * text.size() + (std::size_t{64} << 20));
  const ReaderExchange exchanged = reader->exchange(
      request_header(text.size()), text, [&messages](std::string_view bytes) { return messages.feed(bytes); },
      ReaderClock::now() + limits.deadline);
  const bool complete = exchanged == ReaderExchange::ended && messages.outcome().has_value();
  const ReaderEnd ended = reader->end(!complete);
  if (exchanged == ReaderExchange::timed_out) {
    log()->warn("The bookmark file reader passed its deadline");
    return refusal_text(Refusal::too_complex);
  }
  if (complete && ended.how == ReaderEnd::How::clean) return *messages.outcome();
  if (ended.how == ReaderEnd::How::limit && !messages.broken()) {
    log()->warn("The bookmark file reader was stopped by a system limit");
    return refusal_text(Refusal::too_complex);
  }
  log()->error("The bookmark file reader failed (wait status {:#x}{})", ended.status,
               messages.broken() ? ", its messages broke the rules" : "");
  return refusal_text(Refusal::unchecked);
}

int run_reader_program() {
  platform::ready_reader_process();
  char header[kRequestHeader];
  if (!platform::read_request(header, sizeof(header)) ||
      std::string_view(header, sizeof(kMagic)) != std::string_view(kMagic, sizeof(kMagic))) {
    return 2;
  }
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i)
    size = (size << 8) | static_cast<unsigned char>(header[sizeof(kMagic) + static_cast<std::size_t>(i)]);
  if (size > kLargestText) return 2;
  platform::limit_reader_process(reader_limits(static_cast<std::size_t>(size)));
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!platform::read_request(text.data(), text.size())) return 2;

  MessageWriter messages([](std::string_view bytes) {
    if (!platform::write_reply(bytes)) std::_Exit(3);
  });
  reader_messages = &messages;
  try {
    TraceBuffer trace([&messages](std::string_view lines) { messages.trace(lines); });
    const ItemSink send_item = [&messages](ParsedBookmark&& item) { messages.item(item); };
    auto read = read_general_parse(text, trace, send_item, &stop_reading);
    trace.flush();
    if (read.ok()) {
      messages.done();
    } else {
      messages.failed(read.error());
    }
  } catch (const std::bad_alloc&) {
    messages.refused(Refusal::too_complex);
  } catch (const std::exception&) {
    messages.refused(Refusal::unchecked);
  }
  return 0;
}

}  // namespace tessaravine::app::html
