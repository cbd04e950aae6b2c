// The start-up questions to the terminal and the key reports chosen from the answers.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/terminal/keyboard_protocols.h"
#include "platform/terminal/terminal_queries.h"

namespace {

// Feeds terminal replies to a query round in pieces and checks which answers it recognises, which
// bytes it hands back as typed keys and when it ends, then which key reports follow from the
// answers. A round runs from StartQueryRound through TakeQueryReplies for each read to
// QueryRoundOver, and RunQueryRound does this on a real pseudo-terminal. The round keeps its state
// between reads, so a reply may be split anywhere. The device attributes are asked last, and their
// reply ends the round. ChooseKeyboardModes turns the answers into modes, and KeyboardModesOn and
// KeyboardModesOff turn those into bytes.
struct ReplyCase {
    const char* What;
    std::vector<std::string> Reads;  // as they came, all within the round
    bool Kitty;
    bool Answered;
    std::string Typed;
};

TEST(TerminalQueries, AnswersWithAndWithoutSupport) {
    // Typed is what remains once the recognised answers are taken out, in the order it came,
    // including bytes behind the attributes. The literal "\x1b" "a" is in two parts because a hex
    // escape would otherwise take the a as another digit.
    const ReplyCase cases[] = {
        {"kitty: its flags, then the attributes", {"\x1b[?0u\x1b[?62;c"}, true, true, ""},
        {"a terminal without the protocol", {"\x1b[?62;22c"}, false, true, ""},
        {"tmux", {"\x1b[?1;2c"}, false, true, ""},
        {"flags after the attributes are no support", {"\x1b[?1;2c\x1b[?0u"}, false, true, "\x1b[?0u"},
        {"split over reads", {"\x1b[", "?0", "u\x1b[?6", "2;c"}, true, true, ""},
        {"keys typed meanwhile stay keys, in order", {"z\x1b[?0ux\x1b[A", "\x1b[?62;cq"}, true, true, "zx\x1b[Aq"},
        {"an Esc typed alone is no answer",
         {"\x1b", "a"},
         false,
         false,
         "\x1b"
         "a"},
        {"the flags, and no attributes in time", {"\x1b[?1u"}, true, false, ""},
    };
    for (const ReplyCase& c : cases) {
        QueryRound round = StartQueryRound(1000);
        for (const std::string& read : c.Reads) TakeQueryReplies(round, read);
        // Called for its effect, not its result: a round without attributes is closed here, and
        // bytes still waiting for their rest, such as a lone Esc, move to Typed.
        QueryRoundOver(round, 1000 + QueryRoundMicros);
        EXPECT_EQ(round.Answers.KittyKeyboard, c.Kitty) << c.What;
        EXPECT_EQ(round.Answers.DeviceAttributes, c.Answered) << c.What;
        EXPECT_EQ(round.Typed, c.Typed) << c.What;
    }
}

TEST(TerminalQueries, TheVersionAnswerPrintableAndBounded) {
    const std::string longName(300, 'n');
    struct Case {
        const char* What;
        std::vector<std::string> Reads;
        std::string Version;
        std::string Typed;
    };
    // The version comes as ESC P >| text ESC \, and in the first case even the closing pair is
    // split between two reads. In the last case an ESC that does not close the text spoils the
    // answer: everything from its start is typed, while the attributes behind it still count.
    const Case cases[] = {
        {"split over reads, keys typed around it",
         {"x\x1bP>|min", "tty 3.5.2\x1b", "\\y\x1b[?62;c"},
         "mintty 3.5.2",
         "xy"},
        {"a terminal that ignores the question", {"\x1b[?62;22c"}, "", ""},
        {"control bytes and beyond ASCII left out",
         {"\x1bP>|a\x07"
          "b\x9b\x01"
          "c\x1b\\\x1b[?1;2c"},
         "abc",
         ""},
        {"a long name cut", {"\x1bP>|" + longName + "\x1b\\\x1b[?1;2c"}, longName.substr(0, LongestVersionText), ""},
        {"an escape inside is no answer", {"\x1bP>|a\x1b[Ab\x1b[?1;2c"}, "", "\x1bP>|a\x1b[Ab"},
    };
    for (const Case& c : cases) {
        QueryRound round = StartQueryRound(1000);
        for (const std::string& read : c.Reads) TakeQueryReplies(round, read);
        // No time is passed in this loop, so only the attributes can have ended the round.
        EXPECT_TRUE(round.Over) << c.What << ": ended by the attributes";
        EXPECT_EQ(round.Answers.Version, c.Version) << c.What;
        EXPECT_EQ(round.Typed, c.Typed) << c.What;
    }
    TerminalQuestions both = KeyboardQuestions();
    both.Version = true;
    // The attributes question closes the list whichever others are asked, so a terminal that
    // ignores those still gives a reply that ends the round.
    EXPECT_EQ(QueryBytes(both), "\x1b[?u\x1b[>0q\x1b[c");
    TerminalQuestions version;
    version.Version = true;
    EXPECT_EQ(QueryBytes(version), "\x1b[>0q\x1b[c");
}

TEST(TerminalQueries, TheRoundEndsWithTheAttributesOrAfter200Ms) {
    QueryRound answered = StartQueryRound(5000);
    TakeQueryReplies(answered, "\x1b[?0u");
    // The flags alone do not end the round, because the attributes are still to come.
    EXPECT_FALSE(QueryRoundOver(answered, 5000 + 1000));
    TakeQueryReplies(answered, "\x1b[?62;c");
    EXPECT_TRUE(QueryRoundOver(answered, 5000 + 1000));

    // A reply that never comes: over at 200 ms and not before; what waited for its rest is typed.
    QueryRound silent = StartQueryRound(5000);
    TakeQueryReplies(silent, "\x1b[?");
    // The times are in microseconds, so this is the last one before the end. The limit itself
    // already counts as over.
    EXPECT_FALSE(QueryRoundOver(silent, 5000 + 199999));
    EXPECT_TRUE(QueryRoundOver(silent, 5000 + 200000));
    EXPECT_FALSE(silent.Answers.KittyKeyboard);
    EXPECT_EQ(silent.Typed, "\x1b[?");
    TakeQueryReplies(silent, "\x1b[?0u");  // too late: left for the key decoder, which drops it
    EXPECT_FALSE(silent.Answers.KittyKeyboard);
}

// A steady clock, so a change of the system time cannot shorten or stretch a round. It is handed
// to RunQueryRound as its source of time.
int64_t MonotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(TerminalQueries, ARoundOnATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Without raw mode the terminal driver would hold the answer back until a newline, which these
    // replies never contain.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // Nobody answers: the round ends by its time, with nothing found.
    QueryRound silent = StartQueryRound(MonotonicMicros());
    RunQueryRound(slave, silent, MonotonicMicros);
    EXPECT_TRUE(silent.Over);
    EXPECT_GE(MonotonicMicros(), silent.EndsAtMicros);
    EXPECT_FALSE(silent.Answers.KittyKeyboard);
    // A terminal that answers, late within the round, keys typed before the answer.
    std::thread terminal([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string answer = "a\x1b[?0u\x1b[?62;c";
        [[maybe_unused]] const ssize_t written = write(master, answer.data(), answer.size());
    });
    QueryRound answered = StartQueryRound(MonotonicMicros());
    answered.EndsAtMicros += 10'000'000;  // a loaded machine may take its time
    RunQueryRound(slave, answered, MonotonicMicros);
    // Joined before the checks and before master is closed, since the thread writes to that
    // descriptor.
    terminal.join();
    EXPECT_TRUE(answered.Answers.KittyKeyboard);
    EXPECT_TRUE(answered.Answers.DeviceAttributes);
    EXPECT_EQ(answered.Typed, "a");
    close(master);
    close(slave);
}

TEST(KeyboardProtocols, KittyWhereItAnswersElseWin32InputMode) {
    EXPECT_EQ(QueryBytes(KeyboardQuestions()), "\x1b[?u\x1b[c");
    EXPECT_EQ(QueryBytes(TerminalQuestions{}), "");

    TerminalAnswers kitty;
    kitty.KittyKeyboard = kitty.DeviceAttributes = true;
    const KeyboardModes withKitty = ChooseKeyboardModes(kitty);
    EXPECT_EQ(KeyboardModesOn(withKitty), "\x1b[>27u\x1b[?1004h");
    // Switched off in the reverse order of switching on, with the kitty flags that were pushed
    // popped last.
    EXPECT_EQ(KeyboardModesOff(withKitty), "\x1b[?1004l\x1b[<u");

    // No answer to the kitty question, with or without the attributes.
    for (const bool answered : {true, false}) {
        TerminalAnswers none;
        none.DeviceAttributes = answered;
        const KeyboardModes win32 = ChooseKeyboardModes(none);
        EXPECT_EQ(KeyboardModesOn(win32), "\x1b[?9001h\x1b[?1004h");
        EXPECT_EQ(KeyboardModesOff(win32), "\x1b[?1004l\x1b[?9001l");
    }
    // Modes with nothing chosen send nothing, either way.
    EXPECT_EQ(KeyboardModesOn(KeyboardModes{}) + KeyboardModesOff(KeyboardModes{}), "");
}

TEST(KeyboardProtocols, WhoseReleasesFollow) {
    const KeyTable none;
    // The same key in three forms: a kitty report, the plain byte and a win32 report. Whether a
    // release will follow depends on the form together with the mode that is on.
    const DecodedInput kittyForm = DecodeInput("\x1b[97;;97u", false, none);
    const DecodedInput typed = DecodeInput("a", false, none);
    const DecodedInput win32Form = DecodeInput("\x1b[65;30;97;1;0;1_", false, none);
    KeyboardModes kitty;
    kitty.Kitty = true;
    KeyboardModes win32;
    win32.Win32 = true;
    EXPECT_TRUE(ReleaseFollows(kitty, kittyForm));
    EXPECT_TRUE(ReleaseFollows(kitty, typed)) << "every key comes from kitty once it is asked";
    // Asking for win32 input mode does not prove that the terminal took it. Only a key that
    // arrives in that form promises a release, so the plain byte and the kitty form both give
    // false.
    EXPECT_FALSE(ReleaseFollows(win32, typed)) << "a terminal that did not take the mode (tmux)";
    EXPECT_TRUE(ReleaseFollows(win32, win32Form));
    EXPECT_FALSE(ReleaseFollows(win32, kittyForm));
}

}  // namespace
