// Output to a terminal that stops taking it: nothing blocks, nothing is lost or reordered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/terminal/terminal_output.h"

namespace {

TEST(TerminalOutput, AStoppedTerminalKeepsWhatItCannotTakeInOrder) {
    int leader = -1, follower = -1;
    ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(follower, &raw);
    cfmakeraw(&raw);
    tcsetattr(follower, TCSANOW, &raw);
    TerminalOutput output;
    OpenTerminalOutput(output, follower);
    ASSERT_TRUE(output.OwnFd);
    EXPECT_EQ(fcntl(follower, F_GETFL) & O_NONBLOCK, 0) << "the shell's file description stays blocking";

    // Stopped as by XOFF: a write would block for as long as it lasts. A blocking one fails the
    // test by the alarm.
    alarm(20);
    tcflow(follower, TCOOFF);
    std::string sent;
    for (int i = 0; i < 20000; ++i) sent += "frame " + std::to_string(i) + "\n";
    SendToTerminal(output, sent.substr(0, sent.size() / 2));
    SendToTerminal(output, sent.substr(sent.size() / 2));
    EXPECT_TRUE(TerminalOutputBusy(output));
    EXPECT_FALSE(DrainTerminalOutput(output, 50)) << "a terminal that takes nothing is not waited for";

    tcflow(follower, TCOON);
    std::string received;
    char buffer[8192];
    while (received.size() < sent.size()) {
        FlushTerminalOutput(output);
        pollfd readable{leader, POLLIN, 0};
        if (poll(&readable, 1, 1000) <= 0) break;
        const ssize_t got = read(leader, buffer, sizeof buffer);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    alarm(0);
    EXPECT_FALSE(TerminalOutputBusy(output));
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes, or out of order";
    CloseTerminalOutput(output);
    close(follower);
    close(leader);
}

}  // namespace
