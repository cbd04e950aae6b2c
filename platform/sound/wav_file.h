// A 16-bit mono PCM WAV file written on a descriptor that its caller owns and no library holds:
// the 44-byte header, then the samples. Every write goes to its own offset, so a header write that
// fails never moves where the samples go; and the header only ever counts samples already written,
// so after any failure the file is a WAV of what was written before it (Salvage tidies the rest).
#pragma once

#include <cstdint>
#include <span>

constexpr int64_t WavHeaderBytes = 44;
// The header's sizes are 32-bit: the header and the samples fit in 4 GiB.
constexpr int64_t LargestWavBytes = 0xFFFFFFFF;

class WavFileWriter {
public:
    // Starts the file at the start of fd, which holds nothing yet: the header of no samples.
    // 0, or the errno.
    int Begin(int fd, int sampleRate);
    // The samples after those appended so far. 0, or the errno (EFBIG past the size a WAV holds);
    // after a failure the samples counted end with the last one written whole.
    int Append(std::span<const int16_t> samples);
    // The header's sizes for the samples appended. 0, or the errno.
    int UpdateHeader();
    // After a failure: cuts off what lies past the samples counted and writes their header, so
    // that the file holds them and nothing else. 0, or the errno (the file is then a WAV of the
    // samples its last header counted, with bytes after them).
    int Salvage();

    int64_t Samples() const { return SamplesWritten; }
    // The samples that the header on the file counts; -1 while it has none.
    int64_t SamplesInHeader() const { return HeaderSamples; }

private:
    int Fd = -1;
    int Rate = 0;
    int64_t SamplesWritten = 0;
    int64_t HeaderSamples = -1;
};
