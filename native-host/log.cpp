/*
 * Sets up the host's logging and appends a start banner to its log file; the banner is skipped
 * when there is no roaming folder.
 */
#include "native-host/log.h"

#include <string>

#include "shared/config/data_dir.h"
#include "shared/util/debug_log.h"
#include "shared/util/logging.h"
#include "shared/util/time.h"

namespace tessaravine::host {

void init_host_logging() { init_logging("error"); }

void write_start_banner() {
  auto roaming = roaming_data_folder();
  if (!roaming) return;
  append_to_log_file(*roaming / data_folder_name(false) / "native_host.log",
                     "\n=== Native Host 启动: " + current_timestamp() + " ===\n");
}

}  // namespace tessaravine::host
