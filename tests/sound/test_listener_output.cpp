// MELODIUM_SOUND=listener:PATH against a socket of the test's own: the page as its messages carry
// it, and a listener that stops taking it or goes away given up with a message.
#include "platform/sound/listener_output.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mld/commands/listener_socket.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/page_message.h"
#include "tests/unit/temp_directory.h"

namespace {

// Path is built from Directory, so the two must stay declared in this order, and both are ready
// before the constructor's body makes the socket there. Page stays -1 until Accept, and the
// destructor closes it only when a connection is held.
struct Listening {
    TempDirectory Directory;
    std::string Path = Directory.File("page.sock").string();
    ListenerSocket Socket;
    int Page = -1;

    Listening() {
        std::string why;
        if (!Socket.Make(Path, why)) ADD_FAILURE() << why;
    }
    ~Listening() {
        if (Page >= 0) close(Page);
    }
    void Accept() {
        Page = accept4(Socket.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(Page, 0);
    }
    // Every message waiting, read as the listener reads them.
    std::vector<PageMessage> Messages() {
        // Each recv is read as one whole message, so the buffer has the size of the largest. With
        // MSG_DONTWAIT the loop ends once nothing is queued, instead of blocking the test.
        std::vector<PageMessage> messages;
        char buffer[LargestPageMessage];
        ssize_t got = 0;
        int64_t latest = 0;
        while ((got = recv(Page, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            std::string why;
            const auto message = ReadPageMessage({buffer, static_cast<std::size_t>(got)}, false, latest, why);
            EXPECT_TRUE(message) << why;
            if (!message) break;
            // The last offset read goes into the next ReadPageMessage call; a message without
            // records leaves it as it was.
            if (!message->Records.empty()) latest = message->Records.back().OffsetMicros;
            messages.push_back(*message);
        }
        return messages;
    }
};

TEST(ListenerOutput, ThePageGoesOutFromItsStartAndEndsInSilence) {
    Listening listener;
    std::string problem;
    const int64_t beforeOpening = MonotonicMicros();
    auto output = OpenSoundOutput(("listener:" + listener.Path).c_str(), problem);
    ASSERT_EQ(problem, "");
    listener.Accept();
    const int64_t start = MonotonicMicros();
    output->Change({start + 1000, 2711, 440});
    output->Change({start + 201000, 0, 0});
    output->Change({start + 301000, 1193, 1000});
    output->Finish();  // while the last tone sounds
    EXPECT_EQ(output->Failure(), "");
    const std::vector<PageMessage> messages = listener.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().Kind, PageMessageKind::Start);
    std::vector<PageRecord> changes;
    for (std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].Kind, PageMessageKind::Events);
        changes.insert(changes.end(), messages[i].Records.begin(), messages[i].Records.end());
    }
    // Three changes were made and a fourth arrives: the 1193 tone was still on at Finish, which
    // ends the page with a silence, divisor 0.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[1].OffsetMicros - changes[0].OffsetMicros, 200000);
    EXPECT_EQ(changes[2].OffsetMicros - changes[0].OffsetMicros, 300000);
    // Counted from the opening, which came between beforeOpening and start.
    EXPECT_GE(changes[0].OffsetMicros, 1000);
    // If the opening took 400 microseconds, the first offset lies between 1000 and 1400. Only the
    // gaps between changes are exact, 200000 and 300000 above.
    EXPECT_LE(changes[0].OffsetMicros, 1000 + start - beforeOpening);
    const std::vector<uint16_t> divisors{changes[0].Divisor, changes[1].Divisor, changes[2].Divisor,
                                         changes[3].Divisor};
    EXPECT_EQ(divisors, (std::vector<uint16_t>{2711, 0, 1193, 0}));
}

// In both cases the output opens without a problem and the trouble comes later, so it is reported
// through Failure, which must name the socket's path as well as the cause.
TEST(ListenerOutput, AListenerThatStopsTakingThePageOrGoesAwayIsGivenUp) {
    struct Case {
        const char* What;
        bool GoesAway;
        const char* Said;
    };
    for (const Case& c :
         {Case{"stops taking it", false, "stopped taking the page"}, Case{"goes away", true, "went away"}}) {
        SCOPED_TRACE(c.What);
        Listening listener;
        std::string problem;
        auto output = OpenSoundOutput(("listener:" + listener.Path).c_str(), problem);
        ASSERT_EQ(problem, "");
        listener.Accept();
        if (c.GoesAway) {
            close(listener.Page);
            // Back to -1, or Listening's destructor would close the same descriptor number a
            // second time.
            listener.Page = -1;
        }
        // Far more than the socket holds unread; none of it waits for the listener.
        const int64_t start = MonotonicMicros();
        // Divisors alternate between 0 and 1193, so each change differs from the one before, and
        // the stamps run 1 ms apart over about two seconds.
        for (int i = 0; i < 2000; ++i) output->Change({start + i * 1000, static_cast<uint16_t>(i % 2 * 1193), 0});
        output->Finish();
        EXPECT_NE(output->Failure().find(c.Said), std::string::npos) << output->Failure();
        EXPECT_NE(output->Failure().find(listener.Path), std::string::npos) << output->Failure();
    }
}

}  // namespace
