/*
 * Turns one JSON object into the request variant that its "action" names. The action may stand
 * anywhere among the members, so parse_request first walks the whole object and notes where the
 * other values lie. Only then does build_variant pick the record type, and read_fields reads the
 * noted values through that type's field table. One TextReader serves both passes: it is narrowed
 * to one value after another and at last set behind the object to check the end of the text.
 */
#include "native-host/request.h"

#include <array>

#include "shared/json/record.h"
#include "shared/json/settings_forms.h"

namespace tessaravine::json {

using namespace host::request;

// These tables pair a member with its key on the wire, such as parent_id with "parentId". A
// field's position in its table is also its bit in the mask of read_fields, and decides which of
// several missing fields is reported first.
template <>
struct Record<SaveBookmark> {
  static constexpr std::string_view name = "SaveBookmark";
  static constexpr Field<SaveBookmark> fields[] = {
      field<&SaveBookmark::url>("url"),          field<&SaveBookmark::title>("title"),
      field<&SaveBookmark::favicon>("favicon"),  field<&SaveBookmark::parent_id>("parentId"),
      field<&SaveBookmark::tags>("tags"),        field<&SaveBookmark::description>("description"),
      field<&SaveBookmark::og_image>("ogImage"), field<&SaveBookmark::space_id>("spaceId"),
  };
};
template <>
struct Record<CheckUrl> {
  static constexpr std::string_view name = "CheckUrl";
  static constexpr Field<CheckUrl> fields[] = {
      field<&CheckUrl::url>("url"),
      field<&CheckUrl::space_id>("spaceId"),
  };
};
template <>
struct Record<GetFolders> {
  static constexpr std::string_view name = "GetFolders";
  static constexpr Field<GetFolders> fields[] = {field<&GetFolders::space_id>("spaceId")};
};
template <>
struct Record<GetTags> {
  static constexpr std::string_view name = "GetTags";
  static constexpr Field<GetTags> fields[] = {field<&GetTags::space_id>("spaceId")};
};
// The settings arrive nested under "config", so their own fields are not members of the request
// object.
template <>
struct Record<SetAiTagsConfig> {
  static constexpr std::string_view name = "SetAiTagsConfig";
  static constexpr Field<SetAiTagsConfig> fields[] = {field<&SetAiTagsConfig::config>("config")};
};
template <>
struct Record<SetAiSummaryConfig> {
  static constexpr std::string_view name = "SetAiSummaryConfig";
  static constexpr Field<SetAiSummaryConfig> fields[] = {field<&SetAiSummaryConfig::config>("config")};
};
template <>
struct Record<SetAiFolderConfig> {
  static constexpr std::string_view name = "SetAiFolderConfig";
  static constexpr Field<SetAiFolderConfig> fields[] = {field<&SetAiFolderConfig::config>("config")};
};
template <>
struct Record<SuggestTags> {
  static constexpr std::string_view name = "SuggestTags";
  static constexpr Field<SuggestTags> fields[] = {
      field<&SuggestTags::title>("title"),
      field<&SuggestTags::url>("url"),
      field<&SuggestTags::description>("description"),
      field<&SuggestTags::space_id>("spaceId"),
      field<&SuggestTags::browser_locale>("browserLocale"),
  };
};
// There is no space here: a "spaceId" sent with this action is passed over as an unknown key.
template <>
struct Record<SuggestSummary> {
  static constexpr std::string_view name = "SuggestSummary";
  static constexpr Field<SuggestSummary> fields[] = {
      field<&SuggestSummary::title>("title"),
      field<&SuggestSummary::url>("url"),
      field<&SuggestSummary::description>("description"),
      field<&SuggestSummary::browser_locale>("browserLocale"),
  };
};
template <>
struct Record<SuggestFolder> {
  static constexpr std::string_view name = "SuggestFolder";
  static constexpr Field<SuggestFolder> fields[] = {
      field<&SuggestFolder::title>("title"),
      field<&SuggestFolder::url>("url"),
      field<&SuggestFolder::description>("description"),
      field<&SuggestFolder::space_id>("spaceId"),
      field<&SuggestFolder::browser_locale>("browserLocale"),
  };
};
template <>
struct Record<CreateFolder> {
  static constexpr std::string_view name = "CreateFolder";
  static constexpr Field<CreateFolder> fields[] = {
      field<&CreateFolder::parent_id>("parentId"),
      field<&CreateFolder::title>("title"),
      field<&CreateFolder::space_id>("spaceId"),
  };
};
template <>
struct Record<GenerateTitle> {
  static constexpr std::string_view name = "GenerateTitle";
  static constexpr Field<GenerateTitle> fields[] = {
      field<&GenerateTitle::url>("url"),
      field<&GenerateTitle::current_title>("currentTitle"),
  };
};

}  // namespace tessaravine::json

namespace tessaravine::host {
namespace {

// The action names, in the order of the variants.
constexpr std::array<std::string_view, std::variant_size_v<NativeRequest>> kActions = {
    "saveBookmark",       "checkUrl",           "ping",
    "getSpaces",          "getFolders",         "getTags",
    "getAiTagsConfig",    "setAiTagsConfig",    "suggestTags",
    "getAiSummaryConfig", "setAiSummaryConfig", "suggestSummary",
    "getAiFolderConfig",  "setAiFolderConfig",  "suggestFolder",
    "createFolder",       "getAiTitleConfig",   "generateTitle",
};

// The text is built on the first call and kept, since the names are fixed.
const std::string& actions_expectation() {
  static const std::string text =
      json::detail::variant_expectation(std::vector<std::string_view>(kActions.begin(), kActions.end()));
  return text;
}

// A member other than "action", held until the action is known.
struct Held {
  std::string key;
  // Offsets into the payload: from is the value's first byte, to is one past its last. In
  // {"url":"x","action":"checkUrl"} the value of url is held as 7 to 10.
  std::size_t from;
  std::size_t to;
};

// Reads the held members into the variant's record. Failures here carry no
// position: they are about the record, not about the text.
template <class V>
bool read_fields(json::TextReader& r, const std::vector<Held>& held, V& out, std::string& message) {
  // A variant without a field table, such as Ping, takes no fields; whatever members came with it
  // are ignored.
  if constexpr (json::RecordType<V>) {
    using R = json::Record<V>;
    // One bit per table position, so a table can have at most 64 fields. For CheckUrl, url is bit
    // 0 and spaceId is bit 1.
    std::uint64_t seen = 0;
    for (const Held& member : held) {
      const std::size_t index = json::detail::find_field<V>(member.key);
      // Unknown keys are passed over, even when repeated; only a known key may not come twice.
      if (index == json::detail::npos) continue;
      if (seen >> index & 1) {
        message = "duplicate field `" + member.key + "`";
        return false;
      }
      // The reader is narrowed to this one value, so that read_text works on the text noted in the
      // first pass.
      r.reset(member.from, member.to);
      if (!R::fields[index].read_text(r, out)) {
        message = r.error().message;
        return false;
      }
      seen |= std::uint64_t{1} << index;
    }
    // A field can be called missing only after the last held member. If a CheckUrl request holds
    // just spaceId, seen is 2 and bit 0 is clear, so url is reported when it is required.
    for (std::size_t i = 0; i < std::size(R::fields); ++i) {
      if (R::fields[i].presence == json::Presence::required && (seen >> i & 1) == 0) {
        message = "missing field `" + std::string(R::fields[i].key) + "`";
        return false;
      }
    }
  }
  return true;
}

// Turns the run-time index into a compile-time type by trying I = 0, 1, 2 and so on until it
// matches; index 1 stops at CheckUrl. An index past the last variant gives false with no message,
// so callers must pass a position from kActions.
template <std::size_t I = 0>
bool build_variant(std::size_t index, json::TextReader& r, const std::vector<Held>& held, NativeRequest& out,
                   std::string& message) {
  if constexpr (I < std::variant_size_v<NativeRequest>) {
    if (index == I) {
      std::variant_alternative_t<I, NativeRequest> value{};
      // The record is filled apart from out, so a failure leaves out as it was.
      if (!read_fields(r, held, value, message)) return false;
      out.template emplace<I>(std::move(value));
      return true;
    }
    return build_variant<I + 1>(index, r, held, out, message);
  }
  return false;
}

}  // namespace

Result<NativeRequest, std::string> parse_request(std::string_view payload) {
  json::TextReader r(payload);
  auto failed = [&]() -> Result<NativeRequest, std::string> { return r.error().text(); };

  r.skip_ws();
  if (r.peek() != '{') {
    r.fail_invalid_type("internally tagged enum NativeRequest");
    return failed();
  }
  if (!r.enter()) return failed();

  std::optional<std::size_t> action;
  std::vector<Held> held;
  r.skip_ws();
  // An empty object has no members to loop over; it fails below for want of an action.
  if (r.peek() == '}') {
    r.bump();
  } else {
    for (;;) {
      std::string key;
      if (!r.expect_key() || !r.read_string(key)) return failed();
      const bool is_action = key == "action";
      // Refused before its value is read, so a second action can never replace the first.
      if (is_action && action) {
        r.fail_data("duplicate field `action`", r.offset());
        return failed();
      }
      if (!r.read_colon()) return failed();
      r.skip_ws();
      if (is_action) {
        if (r.peek() != '"') {
          r.fail_invalid_type("variant identifier");
          return failed();
        }
        std::string name;
        if (!r.read_string(name)) return failed();
        // The position in kActions becomes the variant index. The action is still empty before
        // this search, because a second one was refused above, so an empty one afterwards means
        // that no name matched.
        for (std::size_t i = 0; i < kActions.size(); ++i) {
          if (kActions[i] == name) action = i;
        }
        if (!action) {
          r.fail_data("unknown variant `" + name + "`, expected " + actions_expectation(), r.offset());
          return failed();
        }
      } else {
        const std::size_t from = r.offset();
        // The value is only stepped over, as its type depends on an action that may not have been
        // seen yet. Broken JSON still fails here, whichever key it stands under.
        if (!r.skip_value(true)) return failed();
        held.push_back(Held{std::move(key), from, r.offset()});
      }
      const json::TextReader::Next next = r.next_item('}');
      if (next == json::TextReader::Next::failed) return failed();
      if (next == json::TextReader::Next::closed) break;
    }
  }
  r.leave();
  if (!action) {
    r.fail_data("missing field `action`", r.offset());
    return failed();
  }

  // Noted now because read_fields moves the reader about among the held values.
  const std::size_t object_end = r.offset();
  NativeRequest request;
  std::string message;
  if (!build_variant(*action, r, held, request, message)) return message;

  // Back behind the closing brace, up to the end of the payload, to refuse anything that follows
  // the object. A faulty record is therefore reported before trailing text is.
  r.reset(object_end, payload.size());
  if (!r.expect_end()) return failed();
  return request;
}

}  // namespace tessaravine::host
