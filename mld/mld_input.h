// Every file mld reads, under one bound: a tune file as bytes (any format, text or binary), a song
// as the interpreter's text file. Endless or huge input is refused, never read into memory.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "platform/dos/files.h"
#include "mld/mld_result.h"

// Far more than any tune or song holds; what is larger is not one.
constexpr std::size_t LargestInputBytes = 8 * 1024 * 1024;

// The whole file byte for byte, or standard input for "-". Fails, naming the file, when it cannot be
// read or holds more than LargestInputBytes (of which it reads one byte more).
MldResult<std::string> ReadTuneFile(const std::string& name, std::istream& standardInput);

// The song opened for the interpreter, or why not: the open's DOS error in words, or its size.
MldResult<TextFile> OpenSongFile(const std::string& path);
