#include "mld/commands/page_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "mld/commands/listener_socket.h"
#include "mld/commands/page_terminal.h"
#include "mld/mld_program.h"
#include "platform/host/printable_text.h"
#include "platform/realtime/real_time_clock.h"
#include "platform/signals/signal_pipe.h"
#include "platform/sound/device_clock.h"
#include "platform/sound/page_message.h"
#include "platform/sound/sound_output.h"

namespace {

// A terminal that takes no tone for this long has stopped reading: its tones are dropped.
constexpr int64_t LongestTerminalWriteMicros = 1000000;

struct Page {
    int Fd = -1;       // the sender's connection; -1 once it hung up or was refused
    std::string User;  // as the kernel names the sender, printable
    std::string Who;   // the user and the process
    bool Started = false;
    bool Refused = false;
    std::vector<double> Tones;  // what the sender said the page will sound, for the output's range
    bool Changed = false;       // its changes have begun: no tones after them
    bool Heard = false;         // its first change was played
    bool Cut = false;                // changes beyond MostKeptChanges were dropped
    std::deque<PageRecord> Changes;  // received, not yet played
    int64_t LatestOffset = 0;
    bool Playing = false;
    int64_t StartsAt = 0;  // the program time of the page's offset 0
    uint16_t Sounding = 0;
    int64_t LastStamp = 0;
    int64_t HeardFromAt = 0;  // program time of the sender's latest message, or of its connection
};

std::string UserOf(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return PrintableText(found->pw_name);
    return "uid " + std::to_string(uid);
}

std::string ClockTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

class Listener {
public:
    Listener(std::ostream& out, const MessageSink& complain) : Out(out), Complain(complain) {}
    ~Listener() {
        Clock.FinishSound();
        Keys.reset();
        for (Page& page : Pages)
            if (page.Fd >= 0) close(page.Fd);
        if (Terminal >= 0) close(Terminal);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Run(const std::string& path, const char* setting) {
        const bool unset = setting == nullptr || *setting == '\0';
        if (!unset && ParseSoundSetting(setting).Kind == SoundKind::Listener) {
            Complain("mld listen plays the pages itself: MELODIUM_SOUND=listener: is for the programs that page");
            return ExitFailed;
        }
        Terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (unset && Terminal < 0) {
            Complain("no terminal to play the pages on: run mld listen on one, or name an output in MELODIUM_SOUND");
            return ExitFailed;
        }
        // Before the socket exists: no signal finds it made and leaves it behind.
        if (!InstallSignalPipe()) {
            Complain("cannot wait for signals");
            return ExitFailed;
        }
        std::string why;
        if (!Socket.Make(path, why)) {
            Complain(why);
            return ExitFailed;
        }
        TerminalSequenceWriter writer;
        if (Terminal >= 0) writer = [this](std::string_view sequence) { return WriteTerminal(sequence); };
        std::string problem;
        std::unique_ptr<SoundOutput> sound =
            OpenSoundOutput(unset ? "terminal:decps" : setting, problem, OwnTerminal{writer}, SoundLatency::Songs);
        if (!problem.empty()) {
            Complain(problem);
            return ExitFailed;
        }
        Lead = sound->LeadMicros();
        Output = sound.get();
        Clock.UseSound(std::move(sound));
        if (Terminal >= 0) TakeKeys();
        Say("listening at \"" + PrintableText(path) + "\"");
        for (;;) Attend();
    }

private:
    // The terminal's own keys for the signals, which its raw mode leaves to mld.
    void TakeKeys() {
        termios modes{};
        if (tcgetattr(Terminal, &modes) == 0 && (modes.c_lflag & ISIG) != 0) {
            SignalKeys = {{modes.c_cc[VINTR], SIGINT}, {modes.c_cc[VQUIT], SIGQUIT}, {modes.c_cc[VSUSP], SIGTSTP}};
        }
        Keys.emplace(Terminal);
        Keys->Take();
    }

    bool WriteTerminal(std::string_view bytes) {
        std::lock_guard lock(WriteLock);
        const int64_t giveUpAt = MonotonicMicros() + LongestTerminalWriteMicros;
        for (;;) {
            const ssize_t wrote = write(Terminal, bytes.data(), bytes.size());
            if (wrote > 0) bytes.remove_prefix(static_cast<std::size_t>(wrote));
            if (bytes.empty()) return true;
            if (wrote < 0 && errno != EINTR && errno != EAGAIN) return false;
            const int64_t left = giveUpAt - MonotonicMicros();
            if (left <= 0) return false;
            pollfd writable{Terminal, POLLOUT, 0};
            poll(&writable, 1, static_cast<int>(left / 1000) + 1);
        }
    }

    // A line of the listener's own, never inside a tone's sequence.
    void Say(const std::string& text) {
        std::lock_guard lock(WriteLock);
        Out << ClockTime() << "  " << text << "\n" << std::flush;
    }

    void Attend() {
        std::vector<pollfd> watched{
            {SignalPipe(), POLLIN, 0}, {Socket.Fd(), POLLIN, 0}, {Keys && Keys->Taken() ? Terminal : -1, POLLIN, 0}};
        for (const Page& page : Pages) watched.push_back({page.Fd, POLLIN, 0});
        const int64_t wakeAt = NextPlay();
        timespec timeout{};
        if (wakeAt != RealTimeClock::Forever) {
            const int64_t micros = std::max<int64_t>(0, wakeAt - Clock.NowMicros());
            timeout.tv_sec = static_cast<time_t>(micros / 1000000);
            timeout.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
        }
        const std::size_t pages = Pages.size();
        if (ppoll(watched.data(), watched.size(), wakeAt == RealTimeClock::Forever ? nullptr : &timeout, nullptr) > 0) {
            if (watched[0].revents != 0)
                for (int signal = TakeSignal(); signal != 0; signal = TakeSignal()) HandleSignal(signal);
            if (watched[2].revents != 0) ReadKeys();
            for (std::size_t i = 0; i < pages; ++i)
                if (watched[3 + i].revents != 0) ReadPage(Pages[i]);
            if (watched[1].revents != 0) AcceptPages();
        }
        Play();
    }

    void HandleSignal(int signal) {
        switch (signal) {
        case SIGWINCH: return;
        case SIGCONT:
            if (Keys) Keys->Take();
            return;
        case SIGTSTP:
            Clock.Stop([this] {
                if (Keys) Keys->GiveBack();
            });
            if (Keys) Keys->Take();
            return;
        default: End(signal);
        }
    }

    [[noreturn]] void End(int signal) {
        Clock.Cut();
        const std::string failure = Clock.FinishSound();
        Keys.reset();
        Socket.Remove();
        if (!failure.empty()) Complain(failure);
        Out << std::flush;
        DieOfSignal(signal);
    }

    // Typed keys are dropped, so none lands between the tones or in the shell after; the
    // terminal's signal keys act as the terminal would have made them act.
    void ReadKeys() {
        char bytes[256];
        const ssize_t got = read(Terminal, bytes, sizeof bytes);
        if (got <= 0) {
            if (got == 0 || (errno != EINTR && errno != EAGAIN)) Keys.reset();
            return;
        }
        for (ssize_t i = 0; i < got; ++i)
            for (const auto& [key, signal] : SignalKeys)
                if (key != _POSIX_VDISABLE && static_cast<cc_t>(bytes[i]) == key) HandleSignal(signal);
    }

    void AcceptPages() {
        for (;;) {
            const int fd = accept4(Socket.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            Page page;
            page.Fd = fd;
            page.HeardFromAt = Clock.NowMicros();
            ucred peer{};
            socklen_t size = sizeof peer;
            // Who paged is the kernel's word, never the message's.
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
                page.User = UserOf(peer.uid);
                page.Who = page.User + " (pid " + std::to_string(peer.pid) + ")";
            } else {
                page.User = page.Who = "an unknown sender";
            }
            if (Pages.size() >= MostListenedPages) {
                Say("refused a page from " + page.User + ": " + std::to_string(MostListenedPages) +
                    " pages wait already");
                close(fd);
                continue;
            }
            Pages.push_back(std::move(page));
        }
    }

    void HangUp(Page& page) {
        close(page.Fd);
        page.Fd = -1;
    }

    void Refuse(Page& page, const std::string& why) {
        Say("refused a malformed page from " + page.User + ": " + why);
        HangUp(page);
        page.Refused = true;
        page.Changes.clear();
    }

    // Why a message of that kind cannot come now: a page starts once, then may say its tones once,
    // before its changes.
    static std::string Misplaced(const Page& page, PageMessageKind kind) {
        if ((kind == PageMessageKind::Start) == page.Started)
            return page.Started ? "it starts twice" : "its changes come before its start";
        if (kind == PageMessageKind::Tones && page.Changed) return "its tones come after its changes";
        if (kind == PageMessageKind::Tones && !page.Tones.empty()) return "its tones come twice";
        return {};
    }

    void ReadPage(Page& page) {
        while (page.Fd >= 0) {
            char buffer[LargestPageMessage];
            iovec part{buffer, sizeof buffer};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t got = recvmsg(page.Fd, &message, MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) return HangUp(page);
            std::string why;
            const std::optional<PageMessage> read =
                ReadPageMessage(std::string_view(buffer, static_cast<std::size_t>(got)),
                                (message.msg_flags & MSG_TRUNC) != 0, page.LatestOffset, why);
            if (!read) return Refuse(page, why);
            if (const std::string misplaced = Misplaced(page, read->Kind); !misplaced.empty())
                return Refuse(page, misplaced);
            page.Started = true;
            page.HeardFromAt = Clock.NowMicros();
            if (read->Kind == PageMessageKind::Tones) {
                for (const PageRecord& tone : read->Records)
                    page.Tones.push_back(static_cast<double>(TimerClockHz) / tone.Divisor);
                continue;
            }
            if (read->Kind == PageMessageKind::Events) page.Changed = true;
            for (const PageRecord& record : read->Records) {
                if (page.Changes.size() >= MostKeptChanges) {
                    page.Cut = true;
                    return HangUp(page);
                }
                page.LatestOffset = record.OffsetMicros;
                page.Changes.push_back(record);
            }
        }
    }

    // The page that plays, or the next to: the first that started and was not refused before it played.
    std::deque<Page>::iterator Current() {
        return std::find_if(Pages.begin(), Pages.end(),
                            [](const Page& page) { return page.Playing || (page.Started && !page.Refused); });
    }

    int64_t NextPlay() {
        const auto page = Current();
        if (page == Pages.end()) return RealTimeClock::Forever;
        if (!page->Playing) return NextStartAt;
        if (!page->Changes.empty()) return page->StartsAt + page->Changes.front().OffsetMicros - Lead;
        if (page->Fd < 0) return 0;
        return OthersWait(*page) ? page->HeardFromAt + QuietPageMicros : RealTimeClock::Forever;
    }

    bool OthersWait(const Page& playing) const {
        return std::any_of(Pages.begin(), Pages.end(), [&playing](const Page& page) {
            return &page != &playing && page.Started && !page.Refused && !page.Playing;
        });
    }

    // Each page's changes made its output's lead ahead of their stamps, which come that lead
    // after the page's start here: the output gets each as early as it needs.
    void Play() {
        for (;;) {
            // Connections that hung up or were refused before their page played are forgotten.
            std::erase_if(Pages, [](const Page& page) {
                return !page.Playing && page.Fd < 0 && (!page.Started || page.Refused);
            });
            const auto page = Current();
            if (page == Pages.end()) return;
            const int64_t now = Clock.NowMicros();
            if (!page->Playing) {
                if (now < NextStartAt) return;
                page->Playing = true;
                page->StartsAt = now + Lead;
                Say("page from " + page->Who);
            }
            while (!page->Changes.empty() && page->StartsAt + page->Changes.front().OffsetMicros - Lead <= now) {
                const PageRecord change = page->Changes.front();
                page->Changes.pop_front();
                // Each page moved into the output's range as a whole, whatever the one before took:
                // its tones come before its first change.
                if (!page->Heard && !page->Tones.empty()) Output->ExpectTones(page->Tones);
                page->Heard = true;
                Sound(*page, page->StartsAt + change.OffsetMicros, change.Divisor);
            }
            if (page->Changes.empty() && page->Fd >= 0 && OthersWait(*page) &&
                now - page->HeardFromAt >= QuietPageMicros) {
                Say("the page from " + page->User + " has sent nothing for " +
                    std::to_string(QuietPageMicros / 1000000) + " s: the next page plays");
                HangUp(*page);
            }
            if (!page->Changes.empty() || page->Fd >= 0) return;
            // Over: the sender hung up, went quiet while another waited, or its page was refused or cut.
            if (page->Sounding != 0) Sound(*page, std::max(page->LastStamp, now), 0);
            if (page->Cut)
                Say("the page from " + page->User + " was cut: it sent more than " + std::to_string(MostKeptChanges) +
                    " changes while it waited");
            NextStartAt = std::max(page->LastStamp, now) + PageGapMicros;
            Pages.erase(page);
        }
    }

    void Sound(Page& page, int64_t stamp, uint16_t divisor) {
        Clock.Speaker({stamp, divisor, 0});
        page.Sounding = divisor;
        page.LastStamp = stamp;
    }

    std::ostream& Out;
    MessageSink Complain;
    int Terminal = -1;  // the listener's own terminal: its tones, its keys
    std::optional<PageTerminal> Keys;
    std::vector<std::pair<cc_t, int>> SignalKeys;
    std::mutex WriteLock;  // the terminal takes a line or a tone at a time
    ListenerSocket Socket;
    RealTimeClock Clock;
    int64_t Lead = 0;
    SoundOutput* Output = nullptr;  // the clock's, which outlives every page
    std::deque<Page> Pages;  // as they came; the first that started plays
    int64_t NextStartAt = 0;
};

}  // namespace

int ListenForPages(const std::string& socketPath, const char* setting, std::ostream& out, const MessageSink& complain) {
    Listener listener(out, complain);
    return listener.Run(socketPath, setting);
}
