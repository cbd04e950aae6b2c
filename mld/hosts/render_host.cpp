#include "mld/hosts/render_host.h"

#include <algorithm>

#include "platform/hardware/machine.h"

namespace {

// Samples handed to the sink at a time (the last stretch may be shorter): a song of short notes
// is written in a few large pieces, not one for each note.
constexpr int64_t ChunkSamples = 1 << 16;

}  // namespace

RenderHost::RenderHost(int sampleRate, SampleSink sink) : SampleRate(sampleRate), Sink(std::move(sink)) {
    InitSquareRenderer(Renderer, SampleRate);
    Chunk.resize(ChunkSamples);
}

// The machine must not keep a host that is gone: mld check reads files after a render.
RenderHost::~RenderHost() { DetachHost(*this); }

void RenderHost::RenderUntil(int64_t micros) {
    // Without a sink only the song's time is wanted: nothing is rendered.
    if (!Sink) {
        Pending.clear();
        return;
    }
    const int64_t end = SampleAtMicros(micros, 0, SampleRate);
    const StampToSample toSample = [this](int64_t stamp) { return SampleAtMicros(stamp, 0, SampleRate); };
    while (Renderer.NextSample < end) {
        const int64_t chunkEnd = std::min(end, Renderer.NextSample + ChunkSamples - Filled);
        Filled += RenderPendingChanges(Renderer, Pending, toSample, chunkEnd, Chunk.data() + Filled);
        if (Filled == ChunkSamples) HandOut();
    }
}

void RenderHost::HandOut() {
    if (Filled > 0) Sink(std::span<const int16_t>(Chunk.data(), static_cast<std::size_t>(Filled)));
    Filled = 0;
}

void RenderHost::SleepUntil(int64_t deadlineMicros) {
    // Every change up to now has been made: the samples before the deadline are final.
    Clock = std::max(Clock, deadlineMicros);
    RenderUntil(Clock);
}

void RenderHost::Finish() {
    RenderUntil(Clock);
    if (Sink) HandOut();
}
