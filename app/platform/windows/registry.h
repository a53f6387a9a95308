#pragma once

// The Windows registry and known folders the browser host registration needs.
// Stateless; safe from any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine::app::platform::windows {

// "Software\Google\Chrome\NativeMessagingHosts\<host_name>"
std::string native_host_registry_key_path(std::string_view host_name);

// Points the browser at the host manifest: creates or opens
// HKCU\Software\Google\Chrome\NativeMessagingHosts\<host_name> and sets its
// default value to the manifest's full path.
Result<void, std::string> write_native_host_registry_key(std::string_view host_name,
                                                         const std::filesystem::path& manifest);

// The current user's local application-data folder (known folder), or an
// empty path when it can't be determined.
std::filesystem::path local_app_data_folder();

// Launch at login through the current user's Run key.
Result<bool, std::string> run_key_enabled(std::wstring_view value_name);
Result<void, std::string> set_run_key(std::wstring_view value_name, const std::wstring& command, bool enabled);

}  // namespace tessaravine::app::platform::windows
