// What every mld command's work gives back: what it made, the messages for standard error (one a
// line, warnings and the reasons of a failure) and whether it failed.
#pragma once

#include <string>
#include <utility>
#include <vector>

template <typename Made>
struct MldResult {
    Made Output{};
    std::vector<std::string> Messages;
    bool Failed = false;

    void Warn(std::string message) { Messages.push_back(std::move(message)); }
    void Fail(std::string message) {
        Messages.push_back(std::move(message));
        Failed = true;
    }
    // Takes over another step's messages and failure; true when that step failed.
    template <typename Other>
    bool Adopt(MldResult<Other>& step) {
        for (std::string& message : step.Messages) Messages.push_back(std::move(message));
        step.Messages.clear();
        Failed = Failed || step.Failed;
        return step.Failed;
    }
};
