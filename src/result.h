/*
 * Result holds either a value or a Failure, so a caller tests ok() before reading either side;
 * [[nodiscard]] has the compiler warn when a returned one is ignored.
 */
#pragma once
// Failures travel as values: an operation that can fail returns Result<T>, in the manner of
// C++23's std::expected. The message is human-readable UTF-8.

#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
  public:
    // Implicit, like the one below, so a function can return a plain value or a Failure.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_variant_access when a failure is held, as error() does on success.
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).message; }

  private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    // No failure stored means success, so returning {} reports it.
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    // Call it only after a failure: the optional is read unchecked.
    const std::string& error() const { return failure_->message; }

  private:
    std::optional<Failure> failure_;
};
