/*
 * One mutex guards the queue, the stop flag and the wake threshold that the pushing and waiting
 * threads share. Wait removes nothing, so its caller drains with TakeAll, or the same early change
 * ends the next Wait at once. Stop is permanent: later Waits return immediately.
 */
#include "platform/sound/change_queue.h"

#include <algorithm>
#include <chrono>

void ChangeQueue::Push(const SpeakerChange& change) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Queued.push_back(change);
        Latest = change.AtMicros;
        wake = change.AtMicros < WakeBefore;
    }
    if (wake) Signal.notify_one();
}

void ChangeQueue::TakeAll(std::deque<SpeakerChange>& pending) {
    std::lock_guard<std::mutex> guard(Lock);
    pending.insert(pending.end(), Queued.begin(), Queued.end());
    Queued.clear();
}

void ChangeQueue::Wait(int64_t untilMicros, int64_t wakeBefore) {
    std::unique_lock<std::mutex> guard(Lock);
    // Set under the lock before the queue is checked, so a change is either found by that check or
    // pushed later against this threshold.
    WakeBefore = wakeBefore;
    auto ready = [this] {
        return StopAsked || std::any_of(Queued.begin(), Queued.end(),
                                        [this](const SpeakerChange& change) { return change.AtMicros < WakeBefore; });
    };
    if (untilMicros == std::numeric_limits<int64_t>::max()) {
        Signal.wait(guard, ready);
    } else {
        // steady_clock counts CLOCK_MONOTONIC, the clock of the stamps.
        const std::chrono::steady_clock::time_point deadline{std::chrono::microseconds(untilMicros)};
        Signal.wait_until(guard, deadline, ready);
    }
    WakeBefore = std::numeric_limits<int64_t>::max();
}

void ChangeQueue::Stop() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        StopAsked = true;
    }
    Signal.notify_all();
}

bool ChangeQueue::Stopped() {
    std::lock_guard<std::mutex> guard(Lock);
    return StopAsked;
}

int64_t ChangeQueue::FinishMicros(int64_t now) {
    std::lock_guard<std::mutex> guard(Lock);
    // At now 5000000, a latest stamp of 5300000 is kept, 9000000 becomes 6000000, and no push yet
    // gives 5000000.
    return std::clamp(Latest, now, now + 1000000);
}
