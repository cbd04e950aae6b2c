#include "platform/terminal/terminal_host.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/hardware/exit.h"
#include "platform/host/host.h"
#include "platform/terminal/console_keyboard.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard_protocols.h"
#include "platform/terminal/pending_input.h"
#include "platform/hardware/power_on.h"
#include "platform/realtime/real_time_clock.h"
#include "platform/signals/signal_pipe.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/sound/sound_output.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/terminal/terminal_queries.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/hardware/video.h"

namespace {

constexpr int Input = STDIN_FILENO;
constexpr int Output = STDOUT_FILENO;

// Input beyond this while the program does not look is dropped, as the PC's buffer would.
constexpr std::size_t MostQueuedEvents = 1 << 16;

constexpr int NeededColumns = 80;

const char* ProgramName() { return program_invocation_short_name; }

bool InEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

class TerminalHost final : public Host {
public:
    bool Open(std::string& problem);
    // Raw mode and the questions of the start; then the sound, which may play what they found.
    void Start(KeyEvents keys);
    void OpenSound();
    // Gives the terminal back as it was, finishes the sound and says what went wrong with it.
    void Leave();
    void LeaveBelowScreen();
    // Where the program's cursor stands, what is printed next (a note, the shell's prompt) goes on
    // a line of its own below the screen after this; the size notice ends with a new line.
    std::string FreshLineBelowScreen() const;

    MachineConfig Configuration() override;
    int64_t NowMicros() override;
    void SleepUntil(int64_t deadlineMicros) override;
    void WaitForInput() override;
    void WaitForInputUntil(int64_t deadlineMicros) override;
    bool TakeInput(InputEvent& event) override;
    void Present(const ScreenView& screen) override;
    void Speaker(const SpeakerChange& change) override;
    [[noreturn]] void Exit(int code) override;

private:
    static constexpr int64_t Forever = RealTimeClock::Forever;
    // Waits until the deadline (Forever: none; 0: no wait at all), input or a signal, whichever
    // comes first, and takes what came.
    void Attend(int64_t deadlineMicros);
    void ReadTerminal();
    void DecodePending();
    void Queue(const InputEvent& event);
    void HandleSignal(int signal);
    void EnterRawMode();
    // A virtual console's keyboard in medium-raw mode, where the terminal is one.
    bool OnConsoleKeyboard();
    // The questions of the start, in one round; what else came is typed input.
    TerminalAnswers AskTerminal(const TerminalQuestions& questions);
    // The key reports the answers allow, asked for and undone by a crash too.
    void AskForKeyReleases(const TerminalAnswers& answers);
    // The terminal as it was: its modes, the reports asked for, the console's keyboard.
    void GiveTerminalBack();
    void Suspend();
    // After a stop, or a stop that never came: raw mode again and the whole screen drawn anew.
    void Resume();
    void FollowSize();
    void Draw();
    void Send(const std::string& bytes);
    // Everything sent reaches the terminal before the program leaves it, if it takes it at all.
    void DrainOutput();

    TerminalProfile Profile;
    TerminalOutput Out;
    SequenceMailbox Tones;      // from the sound output's thread
    bool FrameWaiting = false;  // a screen to show came while the terminal was still taking the last
    termios Saved{};
    bool Started = false;
    bool Left = false;
    RealTimeClock Clock;  // program time, standing still while the process is stopped, and the sound
    std::string SoundProblem;
    TerminalAnswers Answers;  // to the questions of the start

    PendingInput Pending;           // bytes read but not yet decoded
    std::deque<InputEvent> Events;  // decoded, for TakeInput
    MouseTracker Mouse;
    KeyboardModes Modes;                     // what was asked of the terminal beyond its keystrokes
    std::unique_ptr<ConsoleDevice> Console;  // a virtual console whose keyboard is in medium-raw mode
    ConsoleKeyboard ConsoleKeys;

    TerminalPicture Picture;
    std::vector<uint8_t> LastCells;  // the last screen presented, for redrawing after a resize
    ScreenView LastScreen;
    bool HaveScreen = false;
    bool TooSmall = false;
    int Columns = 0;
    int Rows = 0;
};

bool TerminalHost::Open(std::string& problem) {
    if (isatty(Input) == 0 || isatty(Output) == 0) {
        problem = "standard input and output must be a terminal";
        return false;
    }
    if (!LoadTerminalProfile(std::getenv("TERM"), Output, Profile, problem)) return false;
    Pending.EscDelayMicros = EscDelayFrom(std::getenv("ESCDELAY"));
    Profile.VgaPalette = WantsVgaPalette(std::getenv("COLORTERM"), std::getenv("MELODIUM_PALETTE"));
    if (tcgetattr(Input, &Saved) != 0) {
        problem = "the terminal's modes cannot be read";
        return false;
    }
    OpenTerminalOutput(Out, Output);
    return true;
}

void TerminalHost::OpenSound() {
    // The terminal outputs' tones go out through the host's own writer, between its writes.
    const auto toTerminal = [this](std::string_view sequence) {
        Tones.Post(sequence);
        return true;
    };
    Clock.UseSound(OpenSoundOutput(std::getenv("MELODIUM_SOUND"), SoundProblem,
                                   {toTerminal, DecpsRangeOf(Answers.Version)}));
}

void TerminalHost::EnterRawMode() {
    termios raw = Saved;
    // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys; Enter is CR.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW keeps what was typed ahead.
    tcsetattr(Input, TCSANOW, &raw);
    Send(TerminalSetup(Profile) + KeyboardModesOn(Modes));
    if (Console) EnterMediumRaw(*Console, ConsoleKeys, Input);
    ArmCrashReset();
}

bool TerminalHost::OnConsoleKeyboard() {
    Console = ConsoleDeviceOf(Input);
    if (OpenConsoleKeyboard(*Console, ConsoleKeys)) {
        EnterMediumRaw(*Console, ConsoleKeys, Input);
        return true;
    }
    Console.reset();
    return false;
}

TerminalAnswers TerminalHost::AskTerminal(const TerminalQuestions& questions) {
    const std::string asked = QueryBytes(questions);
    if (asked.empty()) return {};
    Send(asked);
    DrainOutput();
    QueryRound round = StartQueryRound(NowMicros());
    RunQueryRound(Input, round, [this] { return NowMicros(); });
    AddRead(Pending, round.Typed, NowMicros());
    return round.Answers;
}

void TerminalHost::AskForKeyReleases(const TerminalAnswers& answers) {
    Modes = ChooseKeyboardModes(answers);
    Send(KeyboardModesOn(Modes));
    UpdateCrashReset(KeyboardModesOff(Modes) + TerminalReset(Profile));
}

void TerminalHost::GiveTerminalBack() {
    DisarmCrashReset();
    Send(KeyboardModesOff(Modes) + TerminalReset(Profile));
    DrainOutput();
    if (Console) LeaveMediumRaw(*Console, ConsoleKeys);
    tcsetattr(Input, TCSADRAIN, &Saved);
}

void TerminalHost::Start(KeyEvents keys) {
    const std::string reset = TerminalReset(Profile);
    InstallTerminalSignals(Input, Output, Saved, reset);
    EnterRawMode();
    // Key releases: a console's keyboard in medium-raw mode, else what the terminal answers.
    const bool releasesAsked = keys == KeyEvents::PressesAndReleases && !OnConsoleKeyboard();
    TerminalQuestions questions = releasesAsked ? KeyboardQuestions() : TerminalQuestions{};
    // Only DECPS played by this terminal itself needs to know which notes it has.
    const SoundSetting sound = ParseSoundSetting(std::getenv("MELODIUM_SOUND"));
    questions.Version = sound.Kind == SoundKind::TerminalDecps && sound.Target.empty();
    Answers = AskTerminal(questions);
    if (releasesAsked) AskForKeyReleases(Answers);
    Started = true;
    FollowSize();
}

void TerminalHost::Leave() {
    if (Left) return;
    Left = true;
    if (Started) GiveTerminalBack();
    CloseTerminalOutput(Out);
    const std::string failure = Clock.FinishSound();
    if (!SoundProblem.empty()) std::fprintf(stderr, "%s: %s\n", ProgramName(), SoundProblem.c_str());
    if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", ProgramName(), failure.c_str());
    std::fflush(stderr);
}

std::string TerminalHost::FreshLineBelowScreen() const {
    if (!HaveScreen || TooSmall) return std::string();
    return CursorTo(Profile, std::min(LastScreen.Rows, Rows) - 1, 0) + "\r\n";
}

void TerminalHost::LeaveBelowScreen() {
    // The program was cut short where its cursor stood.
    if (Started && !Left) Send(FreshLineBelowScreen());
    Leave();
}

MachineConfig TerminalHost::Configuration() {
    MachineConfig config;
    config.Adapter = Profile.Colours == 0 || InEnvironment("NO_COLOR") ? VideoAdapter::Mda : VideoAdapter::Vga;
    config.MouseDriverInstalled = Profile.Mouse;
    config.HeapBytes = 1u << 20;
    char* directory = getcwd(nullptr, 0);
    if (directory != nullptr) {
        config.StartDirectory = directory;
        std::free(directory);
    }
    config.ConsoleRows = 25;
    return config;
}

int64_t TerminalHost::NowMicros() { return Clock.NowMicros(); }

void TerminalHost::SleepUntil(int64_t deadlineMicros) {
    const int64_t wakeAt = Clock.WakeTimeFor(deadlineMicros);
    while (NowMicros() < wakeAt) Attend(wakeAt);
}

void TerminalHost::WaitForInput() {
    while (Events.empty()) Attend(Forever);
}

void TerminalHost::WaitForInputUntil(int64_t deadlineMicros) {
    const int64_t wakeAt = Clock.WakeTimeFor(deadlineMicros);
    while (Events.empty() && NowMicros() < wakeAt) Attend(wakeAt);
}

bool TerminalHost::TakeInput(InputEvent& event) {
    if (Events.empty()) Attend(0);
    if (Events.empty()) return false;
    event = Events.front();
    Events.pop_front();
    return true;
}

void TerminalHost::Present(const ScreenView& screen) {
    const std::size_t bytes = static_cast<std::size_t>(screen.Rows) * static_cast<std::size_t>(screen.Columns) * 2;
    const bool newRows = !HaveScreen || LastScreen.Rows != screen.Rows;
    LastCells.assign(screen.Cells, screen.Cells + bytes);
    LastScreen = screen;
    LastScreen.Cells = LastCells.data();
    HaveScreen = true;
    if (newRows) SetCrashFreshLine(FreshLineBelowScreen());
    if (!TooSmall) Draw();
}

void TerminalHost::Speaker(const SpeakerChange& change) { Clock.Speaker(change); }

void TerminalHost::Exit(int code) {
    Leave();
    std::exit(code);
}

void TerminalHost::Attend(int64_t deadlineMicros) {
    int64_t wakeAt = deadlineMicros;
    const int64_t decideAt = DecisionDeadline(Pending);
    if (decideAt >= 0 && (wakeAt == Forever || decideAt < wakeAt)) wakeAt = std::max<int64_t>(decideAt, 1);
    // While the terminal has not taken everything, its becoming writable wakes the wait too.
    pollfd watched[3] = {
        {Input, POLLIN, 0}, {TerminalOutputBusy(Out) ? Out.Fd : -1, POLLOUT, 0}, {Tones.WakeFd(), POLLIN, 0}};
    const int ready = Clock.Wait(watched, deadlineMicros, wakeAt, [this](int signal) { HandleSignal(signal); });
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && watched[1].revents != 0) {
        FlushTerminalOutput(Out);
        if (!TerminalOutputBusy(Out) && FrameWaiting && !TooSmall) Draw();
    }
    if (ready > 0 && watched[2].revents != 0) Tones.SendPosted(Out);
    if (ready > 0 && watched[0].revents != 0) {
        if ((watched[0].revents & POLLIN) != 0) {
            ReadTerminal();
        } else {
            HandleSignal(SIGHUP);  // the terminal is gone
        }
    }
    if (DecisionDeadline(Pending) >= 0) DecodePending();
}

void TerminalHost::ReadTerminal() {
    char buffer[4096];
    const ssize_t got = read(Input, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        HandleSignal(SIGHUP);
        return;
    }
    if (got < 0) return;
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    if (Console) {
        std::vector<InputEvent> keys;
        DecodeConsoleKeys(ConsoleKeys, bytes, keys);
        for (const InputEvent& key : keys) Queue(key);
        return;
    }
    AddRead(Pending, bytes, NowMicros());
    DecodePending();
}

void TerminalHost::DecodePending() {
    std::vector<DecodedInput> decoded;
    DecodeReady(Pending, NowMicros(), Profile.Keys, decoded);
    std::vector<InputEvent> mouseEvents;
    for (const DecodedInput& input : decoded) {
        if (input.What == DecodedInput::Kind::Key) {
            InputEvent key = input.Action == KeyAction::Release
                                 ? InputEvent::Release(input.MakeCode)
                                 : InputEvent::Key(input.Key.Character, input.Key.ScanCode);
            key.MakeCode = input.MakeCode;
            key.Repeat = input.Action == KeyAction::Repeat;
            key.ReleaseFollows = input.Action != KeyAction::Release && ReleaseFollows(Modes, input);
            Queue(key);
        } else if (input.What == DecodedInput::Kind::FocusOut) {
            InputEvent lost;
            lost.What = InputEvent::Kind::FocusLost;
            Queue(lost);
        } else if (input.What == DecodedInput::Kind::Mouse) {
            mouseEvents.clear();
            TrackMouse(Mouse, input.Mouse, mouseEvents);
            for (const InputEvent& event : mouseEvents) Queue(event);
        }
    }
}

void TerminalHost::Queue(const InputEvent& event) {
    // Nothing acts unseen behind the size notice (it says so); Ctrl-C, the break, still arrives,
    // and so do the releases and the focus lost, which only end what keys began.
    const bool isBreak = event.What == InputEvent::Kind::Key && event.Character == 3;
    const bool endsKeys = event.What == InputEvent::Kind::KeyRelease || event.What == InputEvent::Kind::FocusLost;
    if (TooSmall && !isBreak && !endsKeys) return;
    // Motion reports come by the hundred; they add up to one move.
    if (event.What == InputEvent::Kind::MouseMove && !Events.empty() &&
        Events.back().What == InputEvent::Kind::MouseMove) {
        InputEvent& last = Events.back();
        last.CellsRight = static_cast<int16_t>(last.CellsRight + event.CellsRight);
        last.CellsDown = static_cast<int16_t>(last.CellsDown + event.CellsDown);
        return;
    }
    if (Events.size() < MostQueuedEvents) Events.push_back(event);
}

void TerminalHost::HandleSignal(int signal) {
    switch (signal) {
    case SIGINT: Queue(InputEvent::Key(3, 46)); break;  // Ctrl-C, as the PC's keyboard gives it
    case SIGWINCH: FollowSize(); break;
    case SIGTSTP: Suspend(); break;
    case SIGCONT: Resume(); break;
    default: {
        // The program may first keep what the user would lose, such as a song being edited.
        const std::string note = RunEndingProcedure();
        LeaveBelowScreen();
        if (!note.empty()) std::fprintf(stderr, "%s: %s\n", ProgramName(), note.c_str());
        DieOfSignal(signal);
    }
    }
}

void TerminalHost::Suspend() {
    // The speaker is silent while stopped; the song goes on where it was, later by the stop.
    Clock.Stop([this] { GiveTerminalBack(); });
    // Without job control (an orphaned process group) the stop is discarded and nobody would
    // continue the program: it takes the terminal back at once either way.
    Resume();
}

void TerminalHost::Resume() {
    EnterRawMode();
    Picture.Known = false;
    FollowSize();
}

void TerminalHost::FollowSize() {
    winsize size{};
    int columns = NeededColumns;
    int rows = 25;
    if (ioctl(Output, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    const bool changed = columns != Columns || rows != Rows;
    Columns = columns;
    Rows = rows;
    const int neededRows = HaveScreen ? LastScreen.Rows : 25;
    TooSmall = columns < NeededColumns || rows < neededRows;
    SetCrashFreshLine(FreshLineBelowScreen());
    if (TooSmall) {
        if (changed || !Picture.NoticeShown) {
            std::string out;
            RenderSizeNotice(Picture, columns, rows, Profile, out);
            Send(out);
        }
        return;
    }
    // A terminal that changed its size may have moved or lost what it showed.
    if (changed) Picture.Known = false;
    if (HaveScreen) Draw();
}

void TerminalHost::Draw() {
    // A terminal that has not taken the last frame gets the newest one, as a difference to what it
    // was sent, once it has: the frames in between are never rendered. Long work draws without a
    // wait in between, so what the terminal has taken meanwhile is sent on from here.
    FlushTerminalOutput(Out);
    if (TerminalOutputBusy(Out)) {
        FrameWaiting = true;
        return;
    }
    FrameWaiting = false;
    std::string out;
    RenderScreen(Picture, LastScreen, Profile, out);
    Send(out);
}

void TerminalHost::Send(const std::string& bytes) { SendToTerminal(Out, bytes); }

void TerminalHost::DrainOutput() {
    // A terminal that takes nothing for this long is not waited for any more.
    constexpr int LongestDrainMillis = 10000;
    DrainTerminalOutput(Out, LongestDrainMillis);
}

}  // namespace

int RunOnTerminal(void (*program)(), KeyEvents keys) {
    TerminalHost host;
    std::string problem;
    if (!host.Open(problem)) {
        std::fprintf(stderr, "%s: %s\n", ProgramName(), problem.c_str());
        return 1;
    }
    host.Start(keys);
    host.OpenSound();
    StartMachine(host);
    try {
        program();
        PresentScreen();
    } catch (const std::exception& error) {
        host.LeaveBelowScreen();
        std::fprintf(stderr, "%s: %s\n", ProgramName(), error.what());
        return 1;
    }
    host.Leave();
    return 0;
}
