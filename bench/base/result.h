/*
** A value or the reason there is none: what a check or a parse returns where a
** refusal is an answer, not an error to throw. The reason is a text by default, or
** a type of the caller's (an HTTP status with its text).
*/
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace bench {

/* The reason, as `return Failure{"why"};` or fail(reason) builds it. */
template <class Why>
struct Failure {
  Why why;
};
Failure(const char*)->Failure<std::string>;

template <class Why>
Failure<Why> fail(Why why) {
  return {std::move(why)};
}

template <class T, class Why = std::string>
class Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  template <class W>
  Result(Failure<W> failure) : held_(std::in_place_index<1>, Why(std::move(failure.why))) {}

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /* the value; only when ok() */
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  /* the reason; only when !ok() */
  const Why& why() const { return std::get<1>(held_); }

 private:
  std::variant<T, Why> held_;
};

}  // namespace bench
