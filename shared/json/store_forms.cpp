/*
 * Builds the value tree for an AppError by hand, without a Record table.
 */
#include "shared/json/store_forms.h"

namespace tessaravine::json {

nlohmann::json app_error_to_value(const AppError& error) {
  nlohmann::json out = nlohmann::json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  return out;
}

}  // namespace tessaravine::json
