// Feeds arbitrary bytes to the JSON text reader through a few records and the
// value parser. Besides "never crash", it checks that whatever reads is
// written back as text that reads to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/json/ai_organize_forms.h"
#include "shared/json/request_forms.h"
#include "shared/json/settings_forms.h"

using namespace tessaravine;

namespace {

template <class T>
void round_trip_record(std::string_view text) {
  auto first = json::from_text<T>(text);
  if (!first) {
    // Every failure has a message and, for text, a position.
    if (first.error().message.empty() || !first.error().has_position()) std::abort();
    return;
  }
  const std::string written = json::to_text(*first);
  auto again = json::from_text<T>(written);
  if (!again || !(*again == *first)) std::abort();
  auto from_tree = json::from_value<T>(json::to_value(*first));
  if (!from_tree || !(*from_tree == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  round_trip_record<OrganizeResult>(text);
  round_trip_record<BackupConfig>(text);
  round_trip_record<CreateBookmarkRequest>(text);
  round_trip_record<ImportOptions>(text);
  (void)json::from_text<CreateBookmarkApiRequest>(text, {.allow_trailing = true});
  (void)json::from_text<BatchDeleteRequest>(text, {.allow_trailing = true});

  nlohmann::json value;
  json::ReadError error;
  if (json::parse_value(text, value, error)) {
    // A value tree read from text goes through the value readers too.
    (void)json::from_value<TwoPhaseOrganizeResult>(value);
    (void)json::from_value<ImportOptions>(value);
    (void)json::from_value<Phase2Input>(value);
    for (auto style : {json::Style::compact, json::Style::pretty}) {
      nlohmann::json again;
      if (!json::parse_value(json::value_to_text(value, style), again, error) || again != value) std::abort();
    }
  }
  return 0;
}
