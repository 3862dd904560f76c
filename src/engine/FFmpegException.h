// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's one exception type, in a header of its own so that the parts
// that only raise or catch it (the log, the option rows) need not see a task.

#include <exception>
#include <string>
#include <utility>

namespace quillor {

// Every fatal condition inside the engine; caught at the task boundary
// (Start) or by the owner around the option handler and the open calls.
class FFmpegException : public std::exception {
public:
    explicit FFmpegException(std::string message) : message_(std::move(message)) {}
    const char *what() const noexcept override { return message_.c_str(); }
    const std::string &message() const noexcept { return message_; }

private:
    std::string message_;
};

} // namespace quillor
