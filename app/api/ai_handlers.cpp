// The AI routes: the five settings records of "ai_config.json" (read and
// store), tag suggestion and title generation. They work on the settings
// store and never hold the database lock while the chat service is awaited.
//
// Threads: every route runs on the runtime (the session's strand). Tag
// suggestion and title generation return once their request is sent; their
// reply is read and answered on the runtime when the service replies, and
// no thread waits meanwhile.

#include "app/ai/ai_config.h"
#include "app/ai/chat.h"
#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "app/api/tag_prompts.h"
#include "app/core/settings_store.h"
#include "shared/ai/feature_defaults.h"
#include "shared/ai/tag_prompts.h"
#include "shared/ai/title_prompts.h"
#include "shared/db/tags.h"
#include "shared/json/request_forms.h"
#include "shared/json/settings_forms.h"

namespace tessaravine::app::api {

namespace {

Result<std::shared_ptr<SettingsStore>> open_settings(const ApiState& state) {
  // Joining an empty folder with the file name would give a relative path, and the store would
  // then be looked for in the working directory.
  if (state.settings_dir.empty()) return AppError::validation("Failed to open store: the data folder is not known");
  auto store = SettingsStore::open(state.settings_dir / ai::kSettingsFile);
  if (!store.ok()) return AppError::validation("Failed to open store: " + store.error());
  return std::move(store).value();
}

// The record under `key`: its default when absent, VALIDATION_ERROR with the
// reader's text when the stored value doesn't read.
template <class T>
Result<T> read_setting(const ApiState& state, const char* key, T (*fallback)()) {
  // A store that can't be opened is an error, not a reason to use the default. Only a missing key
  // leads to `fallback`.
  auto store = open_settings(state);
  if (!store.ok()) return store.error();
  auto stored = (*store)->get(key);
  if (!stored) return fallback();
  // This reader supplies a message for the caller, so a settings page learns that its stored
  // record is damaged. feature_setting treats the same case differently and uses the defaults.
  auto record = json::from_value_message<T>(*stored);
  if (!record.ok()) return AppError::validation(record.error());
  return std::move(record).value();
}

// Shared by the tags, summary, folder and title routes. `fallback` is a plain function pointer and
// is called only when the key is absent.
template <class T>
HttpResponse get_setting(const ApiState& state, const char* key, T (*fallback)()) {
  return reply(read_setting<T>(state, key, fallback), [](const T& record) { return json::to_text(record); });
}

// Stores the body's record under `key` and answers it as received.
template <class T>
HttpResponse set_setting(const ApiState& state, const RouteInput& input, const char* key) {
  // The body is read before the store is touched, so a malformed request changes nothing.
  auto body = json_record<T>(input.request);
  if (!body.ok()) return body.error();
  // Repeats the check of open_settings, because this path takes the store from SettingsStore::at
  // and doesn't pass through that function.
  if (state.settings_dir.empty()) {
    return api_error_response(AppError::validation("Failed to open store: the data folder is not known"));
  }
  // This call gives no result to check, so save below is the first store step here that can report
  // a failure.
  auto store = SettingsStore::at(state.settings_dir / ai::kSettingsFile);
  store->set(key, json::to_value(*body));
  // The record is answered with 200 only after save has succeeded; a failed save is answered as a
  // validation error instead.
  if (auto saved = store->save(); !saved.ok()) {
    return api_error_response(AppError::validation("Failed to save store: " + saved.error()));
  }
  // Written from the parsed record rather than the raw body, so the reply shows the same value
  // that was given to the store.
  return json_response(200, json::to_text(*body));
}

// The feature record for a suggestion: its defaults when absent or unreadable.
template <class T>
Result<T> feature_setting(const ApiState& state, const char* key, T (*fallback)()) {
  // The defaults replace a missing or unreadable record, but not a store that fails to open; that
  // error still ends the request.
  auto store = open_settings(state);
  if (!store.ok()) return store.error();
  auto stored = (*store)->get(key);
  if (!stored) return fallback();
  auto record = json::from_value<T>(*stored);
  // A damaged feature record must not block a suggestion, so the reader's error is dropped here.
  if (!record.ok()) return fallback();
  return std::move(record).value();
}

// Loads the connection settings and applies the settings check.
Result<AiConfig> usable_ai_config(const ApiState& state) {
  auto config = ai::load_ai_config(state.settings_dir);
  if (!config.ok()) return config.error();
  // Stops a request with unusable connection settings before any prompt is built or sent.
  // api_get_ai_config skips this check, so incomplete settings can still be read and edited.
  if (auto checked = ai::check_ai_config(*config); !checked.ok()) return checked.error();
  return config;
}

// Shared by tag suggestion and title generation, whose answers are short; 100 tokens is the most
// either of them requests.
const ai::ChatOptions kSuggestionOptions{.max_tokens = 100, .temperature = 0.3f};

}  // namespace

// Uses the loader that usable_ai_config also uses, not get_setting, so this route and the
// suggestions read the connection record in the same way.
HttpResponse api_get_ai_config(const ApiState& state, const RouteInput&) {
  return reply(ai::load_ai_config(state.settings_dir), [](const AiConfig& c) { return json::to_text(c); });
}
HttpResponse api_set_ai_config(const ApiState& state, const RouteInput& input) {
  return set_setting<AiConfig>(state, input, ai::kAiConfigKey);
}
// The key is written out here, in the setter and in api_suggest_tags. All three must match, or a
// saved record would not be found and the defaults would be used.
HttpResponse api_get_ai_tags_config(const ApiState& state, const RouteInput&) {
  return get_setting<AiTagsConfig>(state, "ai_tags_config", default_ai_tags_config);
}
HttpResponse api_set_ai_tags_config(const ApiState& state, const RouteInput& input) {
  return set_setting<AiTagsConfig>(state, input, "ai_tags_config");
}
HttpResponse api_get_ai_summary_config(const ApiState& state, const RouteInput&) {
  return get_setting<AiSummaryConfig>(state, "ai_summary_config", default_ai_summary_config);
}
HttpResponse api_set_ai_summary_config(const ApiState& state, const RouteInput& input) {
  return set_setting<AiSummaryConfig>(state, input, "ai_summary_config");
}
// As with the other feature records, the key must stay equal to the one in the matching setter.
HttpResponse api_get_ai_folder_config(const ApiState& state, const RouteInput&) {
  return get_setting<AiFolderConfig>(state, "ai_folder_config", default_ai_folder_config);
}
HttpResponse api_set_ai_folder_config(const ApiState& state, const RouteInput& input) {
  return set_setting<AiFolderConfig>(state, input, "ai_folder_config");
}
// api_generate_title reads this same key, so a change must be made in all three places.
HttpResponse api_get_ai_title_config(const ApiState& state, const RouteInput&) {
  return get_setting<AiTitleConfig>(state, "ai_title_config", default_ai_title_config);
}
HttpResponse api_set_ai_title_config(const ApiState& state, const RouteInput& input) {
  return set_setting<AiTitleConfig>(state, input, "ai_title_config");
}

// Checks run from cheapest to dearest: body, connection settings, feature settings, database, then
// the request. Each failure responds and returns at once, so `respond` is called once. An error
// from json_record is passed on as it is, while an AppError first goes through api_error_response.
void api_suggest_tags(const ApiState& state, const RouteInput& input, Respond respond) {
  auto body = json_record<SuggestTagsRequest>(input.request);
  if (!body.ok()) return respond(body.error());
  auto config = usable_ai_config(state);
  if (!config.ok()) return respond(api_error_response(config.error()));
  auto settings = feature_setting<AiTagsConfig>(state, "ai_tags_config", default_ai_tags_config);
  if (!settings.ok()) return respond(api_error_response(settings.error()));

  std::vector<std::string> existing;
  // The tag names are read only when the model is limited to them; otherwise the list stays empty
  // and the database is not used.
  if (settings->only_existing_tags) {
    auto names = state.db->read([&](db::Connection& conn) -> Result<std::vector<std::string>> {
      auto space = resolve_space_id(conn, body->space_id);
      // An unknown space, like a failed tag read below, gives an empty list instead of an error,
      // so the suggestion still goes ahead.
      if (!space.ok()) return std::vector<std::string>{};
      auto tags = db::get_tags_with_count(conn, *space);
      std::vector<std::string> out;
      if (!tags.ok()) return out;
      for (auto& tag : *tags) out.push_back(std::move(tag.name));
      return out;
    });
    // Only a failure of the read itself arrives here, since the callback turns its own failures
    // into empty lists.
    if (!names.ok()) return respond(api_error_response(names.error()));
    existing = std::move(*names);
  }

  const std::string language = tag_language(settings->language, body->locale);
  const std::string system = build_tag_suggestion_system_prompt(
      language, settings->max_tags, settings->only_existing_tags, existing, NoExistingTags::drop_rules);
  const std::string user = build_tag_suggestion_user_prompt(body->title, body->url, body->description, language);
  // The callback may run after this function has returned, so it holds its own copies of `respond`
  // and max_tags and must not refer to `settings` or `body`.
  ai::start_chat_content(*config, system, user, kSuggestionOptions, state.chat_http, input.executor,
                         [respond, max_tags = settings->max_tags](Result<std::string> content) {
                           if (!content.ok()) return respond(api_error_response(content.error()));
                           // The limit is applied to the reply as well as stated in the prompt,
                           // because a model may return more tags than it was asked for.
                           auto tags = parse_tag_suggestions(*content, max_tags);
                           // The parser reports plain text, which needs wrapping before it can
                           // become an error response.
                           if (!tags.ok()) return respond(api_error_response(AppError::validation(tags.error())));
                           respond(json_response(200, tags_reply_json(*tags)));
                         });
}

// Follows the same order as api_suggest_tags but needs no database read, as the prompt uses only
// the URL, the current title and the language setting.
void api_generate_title(const ApiState& state, const RouteInput& input, Respond respond) {
  auto body = json_record<GenerateTitleRequest>(input.request);
  if (!body.ok()) return respond(body.error());
  auto config = usable_ai_config(state);
  if (!config.ok()) return respond(api_error_response(config.error()));
  auto settings = feature_setting<AiTitleConfig>(state, "ai_title_config", default_ai_title_config);
  if (!settings.ok()) return respond(api_error_response(settings.error()));
  const std::string system = build_title_system_prompt(settings->language);
  const std::string user = build_title_user_prompt(body->url, body->current_title);
  // `respond` is captured by value for the same reason as in tag suggestion. The cleaning step has
  // no failure result, so any content that arrives is answered with 200.
  ai::start_chat_content(*config, system, user, kSuggestionOptions, state.chat_http, input.executor,
                         [respond](Result<std::string> content) {
                           if (!content.ok()) return respond(api_error_response(content.error()));
                           respond(json_response(200, title_reply_json(clean_generated_title(*content))));
                         });
}

}  // namespace tessaravine::app::api
