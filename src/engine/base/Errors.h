#pragma once
// The game's error types. Loaders let them propagate; the front end and the
// command-line tools show their message.

#include <concepts>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Base of every error the game raises on purpose.
class EDravexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number or vector text that must parse did not.
class EConvertError : public EDravexError {
public:
    using EDravexError::EDravexError;
};

// One of the game's own checks failed: the message is the fixed text followed
// by the offending text ("Unknown controler: Foo"). Programming errors that are
// assertions (a wrong engine state) raise it too.
class EAssertionFailed : public EDravexError {
public:
    using EDravexError::EDravexError;
};

// A file could not be found, opened, read or written; the message names it.
class EFileError : public EDravexError {
public:
    using EDravexError::EDravexError;
};

// Raises EAssertionFailed with the message when the condition is false.
inline void Assert(bool condition, const std::string& message) {
    if (!condition) throw EAssertionFailed(message);
}
// The same for a fixed text: nothing is built while the check passes.
inline void Assert(bool condition, const char* message) {
    if (!condition) throw EAssertionFailed(message);
}
// The fixed text followed by the offending text, put together only when the check fails.
inline void Assert(bool condition, const char* fixedText, std::string_view offending) {
    if (!condition) throw EAssertionFailed(fixedText + std::string(offending));
}
// The message built by message() only when the check fails: for checks that run every step,
// frame or particle, where building the text each time would allocate.
template <std::invocable Message> inline void Assert(bool condition, Message&& message) {
    if (!condition) throw EAssertionFailed(std::string(std::forward<Message>(message)()));
}

// The message of an error as the player sees it: e.what(), but words instead of
// "std::bad_alloc" when memory ran out (no file the game reads may get there; this is the last
// guard).
inline std::string ErrorText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "out of memory: what was being loaded or played asks for more than this machine has";
    return e.what();
}
