// The owner of the other end of an accepted loopback connection, asked of
// the kernel for that one connection and read from its tables of every TCP
// socket: both ways agree for each kind of connection and each user.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app/platform/peer_user.h"
#include "tests/support/loopback.h"

namespace tessaravine::app {
namespace {

// A listening socket of one family on a free loopback port.
struct Listener {
  explicit Listener(int family) : family(family) {
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = loopback(0);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), address_size()) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                   : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }
  ~Listener() { ::close(fd); }

  // 127.0.0.1 or ::1 at `at`.
  sockaddr_storage loopback(int at) const {
    sockaddr_storage address{};
    if (family == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_port = htons(static_cast<std::uint16_t>(at));
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(static_cast<std::uint16_t>(at));
      v6.sin6_addr = in6addr_loopback;
    }
    return address;
  }
  socklen_t address_size() const { return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

  int family;
  int fd = -1;
  int port = 0;  // 0 when the family can't be had here
};

// A client socket of `family` connected to the listener (an IPv6 client of
// an IPv4 listener through the mapped address); -1 on failure.
int connect_to(const Listener& listener, int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address = listener.loopback(listener.port);
  socklen_t size = listener.address_size();
  if (family == AF_INET6 && listener.family == AF_INET) {
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = htons(static_cast<std::uint16_t>(listener.port));
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
    std::memcpy(&address, &mapped, sizeof mapped);
    size = sizeof mapped;
  }
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

struct Kind {
  const char* name;
  int listener_family;
  int client_family;
};
const Kind kKinds[] = {
    {"IPv4", AF_INET, AF_INET}, {"IPv6 client, IPv4 listener", AF_INET, AF_INET6}, {"IPv6", AF_INET6, AF_INET6}};

void expect_owner(int accepted, uid_t owner) {
  EXPECT_EQ(platform::peer_owner_by_diag(accepted), owner);
  EXPECT_EQ(platform::peer_owner_by_tables(accepted), owner);
  EXPECT_EQ(platform::peer_owner(accepted), owner);
  EXPECT_EQ(platform::peer_is_same_user(accepted), owner == ::geteuid());
}

TEST(PeerUser, EachKindOfConnectionIsOwnedByItsUser) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Listener listener(kind.listener_family);
    int client = listener.port ? connect_to(listener, kind.client_family) : -1;
    if (client < 0) {
      ASSERT_NE(kind.client_family, AF_INET) << "no IPv4 loopback";
      continue;  // no IPv6 on this machine
    }
    int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    expect_owner(accepted, ::geteuid());
    ::close(client);
    ::close(accepted);
  }
}

TEST(PeerUser, AnotherUsersConnectionIsTheirs) {
  if (!testing::can_switch_user()) GTEST_SKIP() << "needs root to connect as another user";
  constexpr uid_t kOther = 65534;
  Listener listener(AF_INET);
  ASSERT_NE(listener.port, 0);
  // The other user's side waits for the reply until this end closes.
  std::optional<std::string> reply;
  std::jthread other([&] { reply = testing::exchange_as_user(kOther, listener.port, ""); });
  int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  expect_owner(accepted, kOther);
  ::close(accepted);
  other.join();
  EXPECT_EQ(reply, "");
}

}  // namespace
}  // namespace tessaravine::app
