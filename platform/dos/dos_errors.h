// The DOS error codes, and the host's errors told as DOS codes and in the words the programs show
// their users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The codes that FileIOResult, FindFirst, GetCurrentDirectory and the name resolution give; 0 is
// success.
namespace DosError {
constexpr uint8_t FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4, AccessDenied = 5;
constexpr uint8_t InvalidDrive = 15;  // a drive letter without a ready drive
constexpr uint8_t NoMoreFiles = 18;   // a search found no (further) entry
}  // namespace DosError

// What the failed open was for: a missing file means something else on a create (its directory
// is missing), and a read that fails otherwise finds no readable file.
enum class FileUse : uint8_t { Reading, Creating };

std::string_view DosErrorWords(uint8_t dosError, FileUse use);
// Why a create, write or close of the file dosName failed, from the host's errno, or from the DOS
// code when there is none (hostError 0): "disk full", "read-only disk", ... A permission refused
// for a file marked read-only is "read-only".
std::string_view WriteFailureWords(int hostError, uint8_t dosError, std::string_view dosName);

// The DOS code of a failed open on the host: file not found, path not found, too many open files,
// anything else access denied.
uint8_t DosErrorOf(int hostError);
// The same for opening an existing file at hostPath: a missing file in a missing directory is
// path not found.
uint8_t DosErrorOfOpen(int hostError, const std::string& hostPath);
// The same for a create: a missing name is its directory, path not found.
uint8_t DosErrorOfCreate(int hostError);
// The same for reading a directory: one that is missing, not a directory or out of reach by its
// name is path not found.
uint8_t DosErrorOfDirectory(int hostError);
// Back to the host: a name that resolves to nothing is ENOENT, a drive not ready ENODEV, anything
// else EACCES.
int HostErrorOf(uint8_t dosError);
