#pragma once

// The JSON writer every reply, file and request body goes through, compact
// or pretty. A Writer belongs to one thread; the free functions are
// stateless.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaravine::json {

enum class Style {
  compact,  // replies: no white space at all
  pretty,   // settings files: one entry per line, two spaces per level, ": "
};

// Appends JSON text to a buffer. Records are written through their field
// tables (record.h); this class is the layer below. Writing cannot fail.
class Writer {
 public:
  explicit Writer(Style style = Style::compact) : style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next object member.
  void key(std::string_view key);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void number(double value);  // shortest form with a fraction: 3.0, 0.3
  void number(float value);   // from the float's own shortest form
  // A value already written as JSON text by another writer, copied as it is.
  void raw_value(std::string_view json_text);
  // A value tree, objects in the tree's (byte) order of keys. Iterative, so
  // trees of any depth are written.
  void value(const nlohmann::json& value);

  // Room for about `bytes` more, so that a long text is not copied over and
  // over as it grows.
  void expect_more(std::size_t bytes);
  std::size_t size() const { return out_.size(); }

  const std::string& text() const& { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();

  std::string out_;
  Style style_;
  std::vector<bool> has_items_;  // one entry per open object or array
  bool after_key_ = false;
};

// A value tree as text.
std::string value_to_text(const nlohmann::json& value, Style style = Style::compact);

}  // namespace tessaravine::json
