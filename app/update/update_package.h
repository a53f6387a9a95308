#pragma once

// The checks and file work of installing a downloaded release: its Ed25519
// signature, its unpacking, and the swap of the program's folder. Pure
// functions of their arguments and files, safe from any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine::app::update {

// Standard Base64 (with or without padding, white space ignored); nullopt on
// any other byte.
std::optional<std::string> base64_decode(std::string_view text);

// Verifies `package` against `signature_b64` with `public_key_b64`.
//
// The public key is the Base64 text of a signing tool's public key file: an
// "untrusted comment:" line and a Base64 line of "Ed", an 8-byte key id and
// the 32-byte Ed25519 key. The signature is the Base64 text of its signature
// file: an "untrusted comment:" line; a Base64 line of "Ed" (the package's
// bytes are signed) or "ED" (their BLAKE2b-512 digest is signed), the key id
// and the 64-byte signature; a "trusted comment:" line; and a Base64 line of
// the signature over the first signature followed by the trusted comment.
Result<void, std::string> verify_signature(std::string_view package, std::string_view signature_b64,
                                           std::string_view public_key_b64);

// What a package may unpack to, counted while it is decompressed.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{2} << 30;

// Unpacks a gzip-compressed tar archive into the existing, empty folder
// `into`: regular files (their execute bits kept), folders and symbolic
// links. Absolute names, "..", names given twice, names below a link, links
// that lead outside the folder (followed through the links unpacked before
// and after them) and other entry kinds are refused, as is an archive that
// decompresses to more than `max_unpacked_bytes`. On failure `into` may hold
// part of the archive.
Result<void, std::string> unpack_tar_gz(std::string_view archive, const std::filesystem::path& into,
                                        std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes);

// Installs a verified package over `app_dir`: unpacks it into a new folder
// beside it, checks that it holds `program_name`, and swaps the two folders
// with a rename. Any failure leaves `app_dir` as it was. A folder the user
// may not change is reported as such before anything is written.
Result<void, std::string> install_package(std::string_view package, const std::filesystem::path& app_dir,
                                          std::string_view program_name);

}  // namespace tessaravine::app::update
