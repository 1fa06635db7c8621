// A value or the reason it could not be produced. Every host operation that
// can fail returns one of these instead of throwing.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tallyvane {

struct Done {};  // the value of an operation that has nothing to return

template <class T, class E = std::string>
class Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  static Outcome failure(E error) { return Outcome(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return state_.index() == 0; }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  Outcome(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v)) {}
  std::variant<T, E> state_;
};

}  // namespace tallyvane
