/*
 * Turns the organisation records into JSON and back by naming the type for shared templates, so no
 * record has parsing code here. The readers return either the record or an error message in their
 * Result, from text or from an already parsed value; the writers return the text itself and have
 * no failure to report.
 */
#include "shared/json/ai_organize_forms.h"

namespace tessaravine::json {

Result<OrganizeResult, std::string> organize_result_from_json(std::string_view text) {
  return from_text_message<OrganizeResult>(text);
}
Result<Phase1Result, std::string> phase1_result_from_json(std::string_view text) {
  return from_text_message<Phase1Result>(text);
}
Result<Phase2Result, std::string> phase2_result_from_json(std::string_view text) {
  return from_text_message<Phase2Result>(text);
}

Result<OrganizeResult, std::string> organize_result_from_value(const nlohmann::json& value) {
  return from_value_message<OrganizeResult>(value);
}
Result<Phase2Input, std::string> phase2_input_from_value(const nlohmann::json& value) {
  return from_value_message<Phase2Input>(value);
}
Result<TwoPhaseOrganizeResult, std::string> two_phase_organize_result_from_value(const nlohmann::json& value) {
  return from_value_message<TwoPhaseOrganizeResult>(value);
}

std::string organize_result_to_json(const OrganizeResult& result) { return to_text(result); }
std::string phase1_result_to_json(const Phase1Result& result) { return to_text(result); }
std::string phase2_result_to_json(const Phase2Result& result) { return to_text(result); }
std::string organize_apply_result_to_json(const OrganizeApplyResult& result) { return to_text(result); }
std::string connection_test_result_to_json(const ConnectionTestResult& result) { return to_text(result); }
// A vector has no Record table: its codec writes an array of BookmarkBrief objects, and an empty
// list gives [].
std::string bookmark_briefs_to_json(const std::vector<BookmarkBrief>& briefs) { return to_text(briefs); }

}  // namespace tessaravine::json
