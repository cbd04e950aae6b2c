// The DOS error codes of FileIOResult in words, as the programs tell them to their users.
#pragma once

#include <cstdint>
#include <string_view>

// What the failed open was for: a missing file means something else on a create (its directory
// is missing), and a read that fails otherwise finds no readable file.
enum class FileUse : uint8_t { Reading, Creating };

std::string_view DosErrorWords(uint8_t dosError, FileUse use);
