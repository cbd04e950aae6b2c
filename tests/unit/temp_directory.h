// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "melodium-test-XXXXXX").string();
        // mkdtemp fills in the six X in place, so the pattern must be writable and holds the real
        // path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        Path = pattern;
    }
    ~TempDirectory() {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    // A copy would remove the same directory a second time, perhaps while the other is in use.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::filesystem::path File(std::string_view name) const { return Path / name; }
    void Write(std::string_view name, std::string_view bytes) const {
        // Binary, so that line ends and Ctrl-Z arrive unchanged.
        std::ofstream out(File(name), std::ios::binary);
        out << bytes;
    }
    std::string Read(std::string_view name) const { return ReadPath(File(name)); }
    static std::string ReadPath(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path Path;
};
