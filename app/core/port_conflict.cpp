/*
 * Words the notice about an occupied port in Chinese or English and delivers it. With a current
 * application handle, the languages come from its platform services and a desktop notification is
 * shown; without one, they come from the environment and the notice becomes a log warning.
 */
#include "app/core/port_conflict.h"

#include <string_view>

#include "app/platform/env.h"
#include "app/core/app_handle.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace {

std::string with_port(std::string_view text, std::uint16_t port) {
  const std::string number = std::to_string(port);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // compare() clips at the end of the text, so a lone last "{" is copied as it is. Copying byte
    // by byte keeps the Chinese text whole, as UTF-8 never uses the brace bytes inside a longer
    // character.
    if (text.compare(i, 2, "{}") == 0) {
      out += number;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

PortConflictNotice port_conflict_notice(const std::vector<std::string>& languages, std::uint16_t port,
                                        bool is_socket_port) {
  if (platform::prefers_chinese(languages)) {
    return {"Tessaravine 端口冲突", with_port(is_socket_port ? "Socket 端口 {} 被占用，Chrome 扩展无法同步书签到主应用"
                                                             : "HTTP 端口 {} 被占用，浏览器管理页面无法访问",
                                              port)};
  }
  return {"Tessaravine Port Conflict",
          with_port(is_socket_port ? "Socket port {} is occupied. Chrome extension cannot sync bookmarks."
                                   : "HTTP port {} is occupied. Browser management page is unavailable.",
                    port)};
}

void notify_port_conflict(std::uint16_t port, bool is_socket_port) {
  auto app = AppHandle::current();
  if (!app) {
    auto notice = port_conflict_notice(platform::languages_from_environment(), port, is_socket_port);
    logger("tessaravine_app_lib::notification")->warn("{}: {}", notice.title, notice.body);
    return;
  }
  auto notice = port_conflict_notice(app->env().preferred_languages(), port, is_socket_port);
  app->env().show_notification(notice.title, notice.body);
}

}  // namespace tessaravine::app
