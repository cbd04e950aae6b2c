// mld's machine for rendering songs: a virtual clock that jumps over every wait, no input, nothing
// shown, and the speaker turned into samples as the clock passes them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "mld/hosts/screenless_host.h"
#include "platform/sound/square_renderer.h"

// Takes the samples in order, a stretch at a time.
using SampleSink = std::function<void(std::span<const int16_t> samples)>;

class RenderHost : public ScreenlessHost {
public:
    // Sample 0 lies at the machine's start (time 0). Without a sink nothing is rendered: the clock
    // and the speaker's changes alone.
    RenderHost(int sampleRate, SampleSink sink);
    ~RenderHost() override;
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // Hands out every sample up to the clock's time: the end of what the program played. Before,
    // samples are handed out in large stretches, as they fill.
    void Finish();
    int64_t NowMicrosValue() const { return Clock; }
    int64_t SamplesRendered() const { return Renderer.NextSample; }
    // Told of every change of the speaker as the program makes it.
    void ObserveSpeaker(std::function<void(const SpeakerChange&)> observer) { Observer = std::move(observer); }

    // Host
    int64_t NowMicros() override { return Clock; }
    void SleepUntil(int64_t deadlineMicros) override;
    void Speaker(const SpeakerChange& change) override {
        if (Observer) Observer(change);
        Pending.push_back(change);
    }

private:
    void RenderUntil(int64_t micros);
    // The samples rendered into Chunk so far go to the sink.
    void HandOut();

    int SampleRate;
    SampleSink Sink;
    std::function<void(const SpeakerChange&)> Observer;
    int64_t Clock = 0;
    SquareRenderer Renderer;
    std::deque<SpeakerChange> Pending;
    std::vector<int16_t> Chunk;
    int64_t Filled = 0;  // samples in Chunk not handed out yet
};
