#pragma once

// The titles of the file and folder dialogs that the import and the backup
// commands open, in the language of the user's system (the tray's rule), so
// no dialog opens with an empty title bar. Safe from any thread.

#include <string>

#include "app/core/app_handle.h"
#include "app/platform/env.h"

namespace tessaravine::app::commands {

struct DialogTitle {
  const char* english;
  const char* chinese;

  std::string in_language_of(const AppHandle& app) const {
    return platform::prefers_chinese(app.env().preferred_languages()) ? chinese : english;
  }
};

inline constexpr DialogTitle kImportFileTitle{"Select HTML File", "选择 HTML 文件"};
inline constexpr DialogTitle kBackupFolderTitle{"Select Backup Directory", "选择备份目录"};
inline constexpr DialogTitle kBackupFileTitle{"Select Backup File", "选择备份文件"};

}  // namespace tessaravine::app::commands
