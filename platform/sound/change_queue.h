// Speaker changes handed from the program's thread to a sound output's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>

#include "platform/host/host.h"

class ChangeQueue {
public:
    // From the program's thread; holds the lock only to append, and wakes a waiting Wait only for
    // a change it asked to be woken for.
    void Push(const SpeakerChange& change);
    // Moves every queued change, oldest first, to the end of pending.
    void TakeAll(std::deque<SpeakerChange>& pending);
    // Returns when a change stamped before wakeBefore is queued (by default any change), Stop was
    // called, or the host clock reaches untilMicros.
    void Wait(int64_t untilMicros = std::numeric_limits<int64_t>::max(),
              int64_t wakeBefore = std::numeric_limits<int64_t>::max());
    void Stop();
    bool Stopped();
    // Where a finishing output ends: the host clock's now, or the latest stamp when that lies a
    // little ahead (never more than a second, whatever a stamp says).
    int64_t FinishMicros(int64_t now);

private:
    std::mutex Lock;
    std::condition_variable Signal;
    std::deque<SpeakerChange> Queued;
    bool StopAsked = false;
    int64_t Latest = std::numeric_limits<int64_t>::min();
    int64_t WakeBefore = std::numeric_limits<int64_t>::max();  // of the Wait in progress
};
