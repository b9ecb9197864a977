#pragma once
// The game's error types. Loaders let them propagate; the front end and the
// command-line tools show their message.

#include <stdexcept>
#include <string>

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
