/*
 * Wraps an OpenSSL digest context behind a hidden State, so users of the class need no OpenSSL
 * header. The constructor starts the digest, add feeds it and hex ends it; digest_of drives that
 * sequence over a descriptor.
 */
#include "app/backup/content_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace tessaravine::app::backup {

struct ContentDigest::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
  // If this throws, the already built state_ is still destroyed, which frees the context.
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot start a SHA-256 digest");
  }
}

// Defined here because unique_ptr needs the complete State to delete it.
ContentDigest::~ContentDigest() = default;

void ContentDigest::add(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string ContentDigest::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest.data(), &length);
  std::string out;
  out.reserve(length * 2);
  // Two digits per byte keep leading zeros: 10 becomes "0a", and 32 bytes give 64 characters.
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

Result<std::string, OsError> digest_of(int fd) {
  ContentDigest digest;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data arrived, so it is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return OsError::last();
    if (got == 0) return digest.hex();
    digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace tessaravine::app::backup
