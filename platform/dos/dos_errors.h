// The DOS error codes of FileIOResult in words, as the programs tell them to their users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the failed open was for: a missing file means something else on a create (its directory
// is missing), and a read that fails otherwise finds no readable file.
enum class FileUse : uint8_t { Reading, Creating };

std::string_view DosErrorWords(uint8_t dosError, FileUse use);
// The DOS code of a failed open on the host: 2 no such file, 3 no such directory, 4 too many open
// files, 5 anything else (access denied).
uint8_t DosErrorOf(int hostError);
// The same for opening an existing file at hostPath: a missing file in a missing directory is 3.
uint8_t DosErrorOfOpen(int hostError, const std::string& hostPath);
