// The file calls of safe_files and the DOS files (file_calls.h) seen in order while a log lives,
// with an action at the n-th call of one kind: a failure as a failing disk gives it, a kill, or
// another program's work at that moment.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/safe_files/file_calls.h"

class FileCallLog {
public:
    FileCallLog() {
        Current = this;
        FileCalls = {LoggedRead, LoggedWrite, LoggedFsync, LoggedClose, LoggedRename, LoggedLink, LoggedFlock};
    }
    ~FileCallLog() {
        FileCalls = SystemFileCalls;
        Current = nullptr;
    }
    FileCallLog(const FileCallLog&) = delete;
    FileCallLog& operator=(const FileCallLog&) = delete;

    // At the nth call (from 1) of kind ("write", "fsync", "close", "rename", "link", "flock",
    // "read") on the file of that name (its source for rename and link; "NAME*": any name that
    // begins so): action runs first, then the call fails with error, or is made when error is 0.
    void At(std::string kind, int nth, std::string name, int error, std::function<void()> action = {}) {
        Rules.push_back(Rule{std::move(kind), nth, std::move(name), error, std::move(action), 0});
    }
    void FailAt(std::string kind, int nth, std::string name, int error) { At(std::move(kind), nth, std::move(name), error); }

    // Every call but the reads, as "kind NAME" (rename and link: "kind FROM TO"), each file by its
    // name alone.
    std::vector<std::string> Calls;
    std::map<std::string, int64_t> BytesRead;  // by the file's name

    // The calls of kind on the file named name, in order, as their indexes in Calls.
    std::vector<std::size_t> IndexesOf(std::string_view kind, std::string_view name) const {
        std::vector<std::size_t> found;
        const std::string entry = std::string(kind) + " " + std::string(name);
        for (std::size_t i = 0; i < Calls.size(); ++i)
            if (Calls[i] == entry || Calls[i].rfind(entry + " ", 0) == 0) found.push_back(i);
        return found;
    }

    static std::string NameOf(const char* path) {
        const std::string_view whole = path;
        return std::string(whole.substr(whole.rfind('/') + 1));
    }
    static std::string NameOf(int descriptor) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) return "fd" + std::to_string(descriptor);
        std::string name = NameOf(target);
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() && name.substr(name.size() - deleted.size()) == deleted)
            name.resize(name.size() - deleted.size());
        return name;
    }

private:
    struct Rule {
        std::string Kind;
        int Nth;
        std::string Name;
        int Error;
        std::function<void()> Action;
        int Seen;
    };

    // The error the call is to fail with, 0 to make it; the rules' actions run first.
    int Before(std::string_view kind, const std::string& name) {
        int error = 0;
        for (Rule& rule : Rules) {
            const bool prefix = !rule.Name.empty() && rule.Name.back() == '*';
            const bool named = prefix ? name.rfind(rule.Name.substr(0, rule.Name.size() - 1), 0) == 0 : name == rule.Name;
            if (rule.Kind != kind || !named || ++rule.Seen != rule.Nth) continue;
            if (rule.Action) rule.Action();
            if (rule.Error != 0) error = rule.Error;
        }
        return error;
    }
    // made: the call is made even when it fails, as a failed close still closes.
    template <typename Result, typename Real>
    static Result Logged(std::string_view kind, const std::string& name, const std::string& entry, Real real,
                         bool made = false) {
        FileCallLog& log = *Current;
        if (kind != "read") log.Calls.push_back(std::string(kind) + " " + entry);
        if (const int error = log.Before(kind, name); error != 0) {
            if (made) real();
            errno = error;
            return -1;
        }
        return real();
    }

    static ssize_t LoggedRead(int fd, void* bytes, std::size_t size) {
        const std::string name = NameOf(fd);
        const ssize_t got = Logged<ssize_t>("read", name, name, [&] { return SystemFileCalls.Read(fd, bytes, size); });
        if (got > 0) Current->BytesRead[name] += got;
        return got;
    }
    static ssize_t LoggedWrite(int fd, const void* bytes, std::size_t size) {
        const std::string name = NameOf(fd);
        return Logged<ssize_t>("write", name, name, [&] { return SystemFileCalls.Write(fd, bytes, size); });
    }
    static int LoggedFsync(int fd) {
        const std::string name = NameOf(fd);
        return Logged<int>("fsync", name, name, [&] { return SystemFileCalls.Fsync(fd); });
    }
    static int LoggedClose(int fd) {
        const std::string name = NameOf(fd);
        return Logged<int>("close", name, name, [&] { return SystemFileCalls.Close(fd); }, true);
    }
    static int LoggedFlock(int fd, int operation) {
        const std::string name = NameOf(fd);
        return Logged<int>("flock", name, name, [&] { return SystemFileCalls.Flock(fd, operation); });
    }
    static int LoggedRename(const char* from, const char* to) {
        const std::string name = NameOf(from);
        return Logged<int>("rename", name, name + " " + NameOf(to), [&] { return SystemFileCalls.Rename(from, to); });
    }
    static int LoggedLink(const char* from, const char* to) {
        const std::string name = NameOf(from);
        return Logged<int>("link", name, name + " " + NameOf(to), [&] { return SystemFileCalls.Link(from, to); });
    }

    std::vector<Rule> Rules;
    static inline FileCallLog* Current = nullptr;
};
