#pragma once
// Failures travel as values. An Error is a chain of messages, outermost first; each layer
// that hands an error upward adds what it was doing with wrap(). Only the command
// dispatcher prints an error, once, as the chain joined with ": ".

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vestigo {

class [[nodiscard]] Error {
public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    /// Adds a new outermost message; the previous chain becomes its causes.
    Error wrap(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }

    /// The outermost message.
    const std::string& message() const { return chain_.front(); }
    /// Every message, outermost first.
    const std::vector<std::string>& chain() const { return chain_; }
    /// The chain joined with ": ".
    std::string render() const {
        std::string out;
        for (std::size_t i = 0; i < chain_.size(); ++i) {
            if (i) out += ": ";
            out += chain_[i];
        }
        return out;
    }

private:
    std::vector<std::string> chain_;
};

/// Either a value or an Error. Callers test ok() before reading value() or error().
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

    Error& error() & { assert(!ok()); return std::get<1>(state_); }
    const Error& error() const& { assert(!ok()); return std::get<1>(state_); }
    Error&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

using Status = Result<std::monostate>;

/// The success value of a Status.
inline Status ok_status() { return Status(std::monostate{}); }

}  // namespace vestigo
