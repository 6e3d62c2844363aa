#pragma once
// What an operation that can fail gives back: its value, or an Error with the message for the person.

#include "text/Text.h"

#include <optional>
#include <utility>
#include <variant>

namespace qelvane {

// Why something failed, in the program's language (code page 936), ready for a message box.
class Error {
  public:
    explicit Error(Text message) : message_(std::move(message)) {}
    const Text& message() const noexcept { return message_; }

  private:
    Text message_;
};

// The value of a successful operation or the Error of a failed one. Result<> carries no value.
template <typename T = void>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const noexcept { return !error_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

}  // namespace qelvane
