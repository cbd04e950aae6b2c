/*
 * Holds the table of audio formats and answers questions about it: which format a name or a path's
 * extension means, which rates it takes, and whether the libsndfile in use lists it. A row ties a
 * name to a libsndfile format code, its allowed rates and a test that recognizes such a file by
 * its first bytes. Lookups hand out pointers and references into that constant table, so callers
 * neither copy nor free them.
 */
#include "mld/commands/audio_formats.h"

#include <sndfile.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

bool IsWav(std::string_view start, bool) {
    // RIFF wraps other content too, so the form type at offset 8 must be WAVE. The length is
    // tested first because substr(8, 4) throws on a start shorter than 8 bytes.
    return start.size() >= 12 && (start.starts_with("RIFF") || start.starts_with("RF64")) &&
           start.substr(8, 4) == "WAVE";
}

bool IsFlac(std::string_view start, bool) { return start.starts_with("fLaC"); }

// An Ogg stream's first page holds the codec's identification header.
bool IsOggOf(std::string_view start, std::string_view codecMark) {
    // A first page with a single segment has a 28-byte header, so the mark lies well within 64
    // bytes; the limit keeps later data from matching by chance.
    return start.starts_with("OggS") && start.substr(0, 64).find(codecMark) != std::string_view::npos;
}
bool IsOggVorbis(std::string_view start, bool) { return IsOggOf(start, "\x01vorbis"); }
bool IsOggOpus(std::string_view start, bool) { return IsOggOf(start, "OpusHead"); }

// An ID3 tag or an MPEG audio frame's sync bits.
bool IsMp3(std::string_view start, bool) {
    if (start.starts_with("ID3")) return true;
    // The sync is eleven set bits: all of the first byte and the top three of the second, so FF FB
    // passes because FB & E0 is E0. The casts matter where char is signed, as FF would then
    // compare as -1.
    return start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
           (static_cast<unsigned char>(start[1]) & 0xE0) == 0xE0;
}

// Opus codes at these rates alone; MPEG audio at those of MPEG-1, 2 and 2.5 (any other would be
// resampled, and the file would not hold the song's samples).
constexpr std::array OpusRates{8000, 12000, 16000, 24000, 48000};
constexpr std::array Mp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// The wav row must stay first, as AudioFormatOfPath falls back to it. An empty list of rates sets
// no limit.
constexpr AudioFormat Formats[] = {
    {"wav", "16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, IsWav, true},
    {"flac", "FLAC, lossless", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {}, IsFlac, false},
    {"ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, IsOggVorbis, false},
    {"opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, OpusRates, IsOggOpus, false},
    {"mp3", "MPEG layer III", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, Mp3Rates, IsMp3, false},
};

// libsndfile's list of the major formats or of the encodings it was built with.
bool SndfileLists(int countCommand, int itemCommand, int format) {
    int count = 0;
    sf_command(nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The field goes in as an index and comes back as a format code, so it is set anew on each
        // turn.
        info.format = i;
        if (sf_command(nullptr, itemCommand, &info, sizeof info) == 0 && info.format == format) return true;
    }
    return false;
}

// The items as text, the last two joined by lastSeparator, the others by separator.
template <typename Item, typename Text>
std::string Joined(std::span<const Item> items, Text text, std::string_view separator, std::string_view lastSeparator) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Three rates give "8000, 12000 or 16000": the separator at i = 1 and the last one at i =
        // 2. One item gets neither.
        if (i > 0) joined += i + 1 == items.size() ? lastSeparator : separator;
        joined += text(items[i]);
    }
    return joined;
}

}  // namespace

std::span<const AudioFormat> AudioFormats() { return Formats; }

// The match is exact: "WAV" gives null here, though AudioFormatOfPath accepts it as an extension.
const AudioFormat* FindAudioFormat(std::string_view name) {
    for (const AudioFormat& format : Formats)
        if (format.Name == name) return &format;
    return nullptr;
}

const AudioFormat& AudioFormatOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    // Only the part after the last slash is searched for a dot, so "songs.mp3/tune" has no
    // extension and gets the fallback.
    const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        // strcasecmp needs a terminating null, which a string_view does not promise, so both sides
        // are copied into strings.
        const std::string extension(name.substr(dot + 1));
        for (const AudioFormat& format : Formats)
            if (strcasecmp(extension.c_str(), std::string(format.Name).c_str()) == 0) return format;
    }
    return Formats[0];
}

std::string AudioFormatNames(std::string_view separator, std::string_view lastSeparator) {
    return Joined<AudioFormat>(
        AudioFormats(), [](const AudioFormat& format) { return std::string(format.Name); }, separator, lastSeparator);
}

bool TakesRate(const AudioFormat& format, int rate) {
    return format.Rates.empty() || std::find(format.Rates.begin(), format.Rates.end(), rate) != format.Rates.end();
}

std::string RatesOf(const AudioFormat& format) {
    return Joined<int>(
        format.Rates, [](int rate) { return std::to_string(rate); }, ", ", " or ");
}

bool AudioFormatAvailable(const AudioFormat& format) {
    // The code combines a container and an encoding; each is masked out and must be listed, as Ogg
    // and Opus for "opus".
    return SndfileLists(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, format.SndfileFormat & SF_FORMAT_TYPEMASK) &&
           SndfileLists(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, format.SndfileFormat & SF_FORMAT_SUBMASK);
}
