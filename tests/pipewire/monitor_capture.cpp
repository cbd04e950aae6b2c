// monitor_capture SINK LATENCY: records a PipeWire sink's monitor and prints, a line each, when
// sound starts and stops leaving the graph: "ONSET MICROS" for the first sample above the threshold
// after 30 ms of silence, "OFFSET MICROS" for the first of 30 ms of silence after sound, in
// CLOCK_MONOTONIC microseconds (the cycle's start on the driver's clock plus the sample's place in
// the cycle). "START" once the first cycle came. Ends on SIGTERM or SIGINT.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t Rate = 48000;
constexpr float Threshold = 0.01f;
constexpr int64_t SilenceFrames = 30 * Rate / 1000;

struct Capture {
    pw_main_loop* Loop = nullptr;
    pw_stream* Stream = nullptr;
    bool Started = false;
    bool Sounding = false;
    int64_t Silent = SilenceFrames;
};

void Print(const char* what, int64_t nanos) {
    std::printf("%s %lld\n", what, static_cast<long long>(nanos / 1000));
}

void OnProcess(void* data) {
    auto* capture = static_cast<Capture*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(capture->Stream);
    if (buffer == nullptr) return;
    const spa_data& block = buffer->buffer->datas[0];
    const auto* samples = static_cast<const float*>(block.data);
    if (samples != nullptr) {
        pw_time time{};
        pw_stream_get_time_n(capture->Stream, &time, sizeof time);
        if (!capture->Started) std::printf("START\n");
        capture->Started = true;
        const uint32_t count = block.chunk->size / sizeof(float);
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t at = time.now + static_cast<int64_t>(i) * 1000000000 / Rate;
            if (std::fabs(samples[i]) > Threshold) {
                if (!capture->Sounding) Print("ONSET", at);
                capture->Sounding = true;
                capture->Silent = 0;
            } else if (++capture->Silent == SilenceFrames && capture->Sounding) {
                capture->Sounding = false;
                Print("OFFSET", at - (SilenceFrames - 1) * 1000000000 / Rate);
            }
        }
        std::fflush(stdout);
    }
    pw_stream_queue_buffer(capture->Stream, buffer);
}

void OnQuit(void* data, int) { pw_main_loop_quit(static_cast<Capture*>(data)->Loop); }

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: monitor_capture SINK LATENCY\n");
        return 2;
    }
    pw_init(&argc, &argv);
    Capture capture;
    capture.Loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(capture.Loop);
    pw_loop_add_signal(loop, SIGINT, OnQuit, &capture);
    pw_loop_add_signal(loop, SIGTERM, OnQuit, &capture);
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                          "Production", PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT, argv[1],
                          PW_KEY_NODE_LATENCY, argv[2], PW_KEY_NODE_NAME, "melodium-monitor-capture", nullptr);
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = OnProcess;
    capture.Stream = pw_stream_new_simple(loop, "melodium-monitor-capture", props, &events, &capture);
    uint8_t space[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, space, sizeof space);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.channels = 1;
    format.rate = Rate;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    pw_stream_connect(capture.Stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
    pw_main_loop_run(capture.Loop);
    pw_stream_destroy(capture.Stream);
    pw_main_loop_destroy(capture.Loop);
    pw_deinit();
    return 0;
}
