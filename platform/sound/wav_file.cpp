/*
 * Everything rests on one counter, SamplesWritten: the offset of the next samples and the sizes in
 * the header are both computed from it, and the descriptor's own position is never used. Begin has
 * to come first, since it sets the descriptor and zeroes the counter. Append moves the counter on
 * but leaves the header alone, so new samples belong to the WAV only after UpdateHeader.
 */
#include "platform/sound/wav_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Shifts rather than copies memory, so the byte order is the same on any machine: 48000 (0xBB80)
// in 4 bytes gives 80 BB 00 00.
void PutLittleEndian(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The whole of the bytes at offset, through interrupted and partial writes. 0, or the errno;
// written tells how many went out.
int WriteAllAt(int fd, const void* bytes, std::size_t size, int64_t offset, std::size_t& written) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    written = 0;
    while (size > 0) {
        const ssize_t part = pwrite(fd, next, size, static_cast<off_t>(offset));
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) return errno;
        // No progress and no errno: retrying could loop forever, so it counts as an I/O error.
        if (part == 0) return EIO;
        next += part;
        size -= static_cast<std::size_t>(part);
        offset += part;
        written += static_cast<std::size_t>(part);
    }
    return 0;
}

}  // namespace

int WavFileWriter::Begin(int fd, int sampleRate) {
    Fd = fd;
    Rate = sampleRate;
    SamplesWritten = 0;
    HeaderSamples = -1;
    return UpdateHeader();
}

int WavFileWriter::Append(std::span<const int16_t> samples) {
    const auto bytes = static_cast<int64_t>(samples.size_bytes());
    const int64_t offset = WavHeaderBytes + 2 * SamplesWritten;
    // Checked before writing, so a refused batch changes nothing, and the 32-bit sizes in
    // UpdateHeader cannot wrap.
    if (offset + bytes > LargestWavBytes) return EFBIG;
    std::size_t written = 0;
    const int error = WriteAllAt(Fd, samples.data(), samples.size_bytes(), offset, written);
    // A write cut short (the file-size limit) keeps the whole samples it wrote.
    SamplesWritten += static_cast<int64_t>(written / 2);
    return error;
}

int WavFileWriter::UpdateHeader() {
    const auto dataBytes = static_cast<uint32_t>(2 * SamplesWritten);
    unsigned char header[WavHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    // RIFF's size leaves out its own first 8 bytes: 4800 samples give 36 + 9600 = 9636.
    PutLittleEndian(header + 4, static_cast<uint32_t>(WavHeaderBytes - 8) + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLittleEndian(header + 16, 16, 4);  // the format chunk's size
    PutLittleEndian(header + 20, 1, 2);   // PCM
    PutLittleEndian(header + 22, 1, 2);   // mono
    PutLittleEndian(header + 24, static_cast<uint32_t>(Rate), 4);
    PutLittleEndian(header + 28, static_cast<uint32_t>(Rate) * 2, 4);  // bytes a second
    PutLittleEndian(header + 32, 2, 2);                                // bytes a frame
    PutLittleEndian(header + 34, 16, 2);                               // bits a sample
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian(header + 40, dataBytes, 4);
    std::size_t written = 0;
    const int error = WriteAllAt(Fd, header, sizeof header, 0, written);
    if (error == 0) HeaderSamples = SamplesWritten;
    return error;
}

int WavFileWriter::Salvage() {
    // This also drops the odd byte of a half-written sample.
    if (ftruncate(Fd, static_cast<off_t>(WavHeaderBytes + 2 * SamplesWritten)) != 0) return errno;
    return UpdateHeader();
}
