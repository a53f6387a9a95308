/*
 * Keeps a success value and an error in one object and lets the caller find out which is there.
 * The general form stores both as alternatives of one std::variant, value at index 0 and error at
 * index 1; the void form needs only an optional error, where empty means success. Callers test
 * ok() or the bool conversion first and then read the matching side, because the accessors assert
 * that order.
 */
#pragma once

// Result<T, E>: a value or an error, returned by every store operation,
// command and handler. A plain value type with no shared state.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "shared/models/app_error.h"

namespace tessaravine {

// Either a value or an error: what every store operation, command and
// handler returns. A small stand-in for C++23's std::expected.
template <class T, class E = AppError>
class [[nodiscard]] Result {
  // Result<int, int> would declare the same constructor twice, and a returned int could mean
  // either side.
  static_assert(!std::is_same_v<T, E>, "value and error types must differ");

 public:
  // Not explicit, so a function can end in a plain `return value;` or `return error;`. The index,
  // not the type, selects the alternative.
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(const E& error) : state_(std::in_place_index<1>, error) {}
  Result(E&& error) : state_(std::in_place_index<1>, std::move(error)) {}
  // Lets `return "abc";` build a Result<std::string> in one step. T, E and Result itself are
  // excluded so that this greedy overload does not win over the constructors meant for them.
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
           !std::is_same_v<std::decay_t<U>, E> && !std::is_same_v<std::decay_t<U>, Result>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  // On a temporary or a moved Result the value can be moved out instead of copied, as in
  // std::move(r).value().
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    assert(!ok());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, E> state_;
};

// A default-constructed object is a success, so `return {};` reports one.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(const E& error) : error_(error) {}
  Result(E&& error) : error_(std::move(error)) {}

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  // Has nothing to hand back; it only asserts success, which keeps the call form the same as in
  // the general template.
  void value() const { assert(ok()); }

  E& error() & {
    assert(!ok());
    return *error_;
  }
  const E& error() const& {
    assert(!ok());
    return *error_;
  }
  E&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  std::optional<E> error_;
};

}  // namespace tessaravine
