// A FIFO standing in for the PC speaker's event device, with a thread that reads every event as it
// arrives and notes when (or, unread, keeping every byte written, counted at one moment). Held open
// for writing too, so the reader never sees an end of file.
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/device_clock.h"

struct EventArrival {
    input_event Event;
    int64_t AtMicros;  // host clock
};

class EventFifo {
public:
    enum class Reading { Events, Off };
    explicit EventFifo(const std::filesystem::path& path, Reading reading = Reading::Events) : Path(path) {
        std::filesystem::remove(Path);
        mkfifo(Path.c_str(), 0600);
        Reader = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        KeepOpen = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
        if (reading == Reading::Events) Thread = std::thread([this] { Read(); });
    }
    ~EventFifo() {
        Done = true;
        if (Thread.joinable()) Thread.join();
        close(Reader);
        close(KeepOpen);
        std::filesystem::remove(Path);
    }
    std::vector<EventArrival> Arrivals() {
        std::lock_guard<std::mutex> guard(Lock);
        return Got;
    }
    // Waits (generously) until count events have come.
    std::vector<EventArrival> WaitFor(std::size_t count) {
        for (int i = 0; i < 10000 && Arrivals().size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Arrivals();
    }
    // Bytes written but not read yet.
    int Unread() {
        int bytes = 0;
        ioctl(Reader, FIONREAD, &bytes);
        return bytes;
    }
    const std::filesystem::path Path;

private:
    void Read() {
        // Where permitted, ahead of the writer, so that an arrival is timed as it is written.
        sched_param priority{};
        priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        std::string bytes;
        while (!Done) {
            pollfd ready{Reader, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(Reader, buffer, sizeof buffer);
            const int64_t now = MonotonicMicros();
            if (got <= 0) continue;
            bytes.append(buffer, static_cast<std::size_t>(got));
            std::lock_guard<std::mutex> guard(Lock);
            while (bytes.size() >= sizeof(input_event)) {
                EventArrival arrival{};
                std::memcpy(&arrival.Event, bytes.data(), sizeof(input_event));
                arrival.AtMicros = now;
                Got.push_back(arrival);
                bytes.erase(0, sizeof(input_event));
            }
        }
    }
    int Reader = -1;
    int KeepOpen = -1;
    std::atomic<bool> Done{false};
    std::mutex Lock;
    std::vector<EventArrival> Got;
    std::thread Thread;
};
