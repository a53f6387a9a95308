#include "native-host/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "shared/config/data_dir.h"
#include "shared/util/logging.h"
#include "shared/util/time.h"

namespace tessaravine::host {

void init_host_logging() { init_logging("error"); }

void write_start_banner() {
  auto roaming = roaming_data_folder();
  if (!roaming) return;
  const auto path = *roaming / data_folder_name(false) / "native_host.log";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string banner = "\n=== Native Host 启动: " + current_timestamp() + " ===\n";
  [[maybe_unused]] ssize_t written = ::write(fd, banner.data(), banner.size());
  ::close(fd);
}

}  // namespace tessaravine::host
