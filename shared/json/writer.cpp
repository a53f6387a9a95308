/*
 * Builds JSON text in one string, tracking nesting with has_items_, whose back entry tells whether
 * the innermost container needs a comma before its next entry. Each value passes through
 * before_value(), and key() sets after_key_ so that the value after it adds no comma or line
 * break. Callers must pair begin and end calls and write a key before each object member, since
 * nothing here checks it.
 */
#include "shared/json/writer.h"

#include <charconv>

#include "shared/json/format.h"

namespace tessaravine::json {

// The depth is the number of open containers, so end_object() and end_array() pop their entry
// first: with two open, an entry is indented by 4 spaces and the inner closing bracket by 2.
void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(has_items_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;  // the top-level value
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (style_ == Style::pretty) newline_indent();
}

void Writer::key(std::string_view key) {
  // Needs an open object: back() on an empty vector is undefined behaviour.
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (style_ == Style::pretty) newline_indent();
  append_quoted(out_, key);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  has_items_.push_back(false);
}

void Writer::end_object() {
  // An empty container closes on the same line, as {} or [], even in pretty style.
  bool had = has_items_.back();
  has_items_.pop_back();
  if (had && style_ == Style::pretty) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  has_items_.push_back(false);
}

void Writer::end_array() {
  bool had = has_items_.back();
  has_items_.pop_back();
  if (had && style_ == Style::pretty) newline_indent();
  out_.push_back(']');
}

void Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
}

void Writer::raw_value(std::string_view json_text) {
  before_value();
  out_.append(json_text);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

namespace {

template <class I>
void append_integer(std::string& out, I value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

}  // namespace

void Writer::integer(std::int64_t value) {
  before_value();
  append_integer(out_, value);
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
}

void Writer::expect_more(std::size_t bytes) {
  if (out_.capacity() - out_.size() < bytes) out_.reserve(out_.size() + bytes);
}

void Writer::number(double value) {
  before_value();
  append_double(out_, value);
}

void Writer::number(float value) {
  before_value();
  append_float(out_, value);
}

void Writer::value(const nlohmann::json& root) {
  using json = nlohmann::json;
  struct Frame {
    const json* container;
    json::const_iterator it;
  };
  // Open containers wait here rather than on the call stack, so deep nesting can't overflow it.
  std::vector<Frame> stack;
  const json* next = &root;
  for (;;) {
    if (next != nullptr) {
      const json& v = *next;
      next = nullptr;
      switch (v.type()) {
        case json::value_t::object:
          begin_object();
          stack.push_back({&v, v.cbegin()});
          break;
        case json::value_t::array:
          begin_array();
          stack.push_back({&v, v.cbegin()});
          break;
        case json::value_t::string:
          string(v.get_ref<const std::string&>());
          break;
        case json::value_t::boolean:
          boolean(v.get<bool>());
          break;
        case json::value_t::number_integer:
          integer(v.get<std::int64_t>());
          break;
        case json::value_t::number_unsigned:
          unsigned_integer(v.get<std::uint64_t>());
          break;
        case json::value_t::number_float:
          number(v.get<double>());
          break;
        // Null lands here, and so do the library's binary and discarded values.
        default:
          null();
          break;
      }
    }
    if (stack.empty()) return;
    Frame& top = stack.back();
    if (top.it == top.container->cend()) {
      if (top.container->is_object()) {
        end_object();
      } else {
        end_array();
      }
      stack.pop_back();
      continue;
    }
    if (top.container->is_object()) key(top.it.key());
    next = &*top.it;
    // The iterator moves on before the child is written, so the parent resumes at the following
    // entry once the child's frame is popped.
    ++top.it;
  }
}

std::string value_to_text(const nlohmann::json& value, Style style) {
  Writer w(style);
  w.value(value);
  return std::move(w).take();
}

}  // namespace tessaravine::json
