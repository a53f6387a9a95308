#pragma once

// What the general parse (gumbo) reads otherwise than browsers do, kept
// aside while it parses. It turns control characters and noncharacters into
// U+FFFD, where browsers keep them (a parse error that changes nothing), and
// it misreads numeric character references of 2^31 or more: its count
// overflows, and the text after one is cut off or read as another
// character. Browsers read such a reference (any past U+10FFFF) as U+FFFD.
//
// Before the parse, each of these becomes a character of a block of the
// Unicode private use planes that the text does not use, which the parser
// reads like any letter, so it builds the same tree. Afterwards the tree's
// texts get back what a browser reads there: the character itself; for a
// reference U+FFFD, or the reference as written where references are not
// read (the text of script, style and the like, and CDATA sections).
//
// Used by the thread that parses; lives as long as the tree it escaped.

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bookmark_html/parse_arena.h"

namespace tessaravine::app::html {

class InputEscapes {
 public:
  explicit InputEscapes(std::string_view text);

  // The text to parse: the original when nothing needed escaping.
  std::string_view text() const { return escaped_.empty() ? original_ : std::string_view(escaped_); }
  // Whether no private use block was free for the escapes: the text cannot
  // be parsed as browsers read it.
  bool failed() const { return failed_; }

  // Puts back what browsers read into the texts, attribute values and
  // element names of the tree parsed from text(), new texts coming from
  // `memory`.
  void restore(GumboNode* document, ParseArena& memory) const;

 private:
  // A reference kept aside: where its escape is in text(), what it was.
  struct Reference {
    std::size_t at;
    std::string_view written;
  };
  enum class References { read, as_written };

  void escape();
  std::uint32_t escape_for(std::uint32_t code_point) const;
  // `piece` (of text() or a text the parser made from it) with the escapes
  // put back; none when it holds none. References in `piece` are matched in
  // order to those written in `source`, a piece of text().
  bool put_back(std::string_view piece, std::string_view source, References references, std::string& out) const;
  // As put_back, into a NUL-terminated copy in `memory`.
  std::optional<std::string_view> restored_copy(std::string_view piece, std::string_view source, References references,
                                                ParseArena& memory) const;

  std::string_view original_;
  std::string escaped_;
  std::vector<Reference> references_;
  std::uint32_t block_ = 0;
  bool failed_ = false;
};

}  // namespace tessaravine::app::html
