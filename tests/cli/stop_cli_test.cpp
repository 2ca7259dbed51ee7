// pelorand-cli stopped before its input ends, as a user stops it: Ctrl-C (SIGINT) or SIGTERM at
// several points of a file run and of a stdin run, a reader of stdout that goes away, and a
// stdout that cannot be written (a full disk, a file-size limit). Every page the decoder produced
// reaches the log, the archive and the broker alike; the exit status says why the run ended.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

constexpr int kPages = 240;
// The fewest bytes a page of the recording takes on stdout (its lines take about 90).
constexpr std::size_t kLeastPageBytes = 80;

// Many pages in one recording, each with a text of its own, as 8-bit samples at 11025/s.
const wave::Bytes& LongRecording() {
    static const wave::Bytes samples = [] {
        std::vector<pocsag::Page> pages;
        for (int i = 0; i < kPages; ++i) {
            pages.push_back({.ric = static_cast<std::uint32_t>(100000 + i),
                             .coding = pocsag::Coding::Alphanumeric,
                             .text = "Page " + std::to_string(i) + " of the long recording"});
        }
        return pocsag::TransmitU8(pages, {.leadSamples = 2000, .tailSamples = 2000});
    }();
    return samples;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::size_t StdoutPages(const std::string& out) {
    return Count(out, "\nData: ");
}

std::size_t LogPages(const std::filesystem::path& work) {
    return Count(ReadWholeFile(work / "pelorand.log"), "\r\n");
}

std::size_t ArchivePages(const std::filesystem::path& work) {
    if (!std::filesystem::exists(work / "pages.db")) return 0;
    const CliResult listed = RunCli({"--archive", "pages.db", "--list", "--json"}, work);
    EXPECT_EQ(listed.status, 0) << listed.err;
    return SplitLines(listed.out).size();
}

// The pages that came so far, once `count` of them have.
std::function<bool(const std::string&)> AtLeast(std::size_t count) {
    return [count](const std::string& out) { return StdoutPages(out) >= count; };
}

enum class Input { kFile, kStdin };

// A broker host that drops the program's handshake: a listener on loopback whose backlog is
// full, so that it takes no more connections, as a host that drops packets.
class SilentHost {
  public:
    SilentHost() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    ~SilentHost() {
        for (const int fd : fillers_) ::close(fd);
        ::close(listener_);
    }

    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_) + "/pages"; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A run with or without the archive and the broker, its pages counted at every end.
class StoppedRun {
  public:
    StoppedRun(Input input, bool archiveAndMqtt) : input_(input) {
        if (input == Input::kFile)
            wave::WriteFile(work_ / "long.wav", wave::File({}, LongRecording()));
        if (archiveAndMqtt) {
            broker_.emplace();
            subscriber_.emplace(broker_->port(), "pelorand/pages");
            args_ = {"--archive", "pages.db", "--mqtt", broker_->Url("")};
        }
        args_.push_back(input == Input::kFile ? "long.wav" : "-");
    }

    std::unique_ptr<CliProcess> Start() {
        return std::make_unique<CliProcess>(
            args_, work_.path(), CliProcess::Options{.stdinPipe = input_ == Input::kStdin});
    }

    // Pages in stdout = in the log = in the archive = delivered by the broker.
    void ExpectEveryEndAlike(const std::string& out) {
        const std::size_t shown = StdoutPages(out);
        EXPECT_EQ(LogPages(work_.path()), shown);
        if (!broker_) return;
        EXPECT_EQ(ArchivePages(work_.path()), shown);
        const auto delivered =
            subscriber_->WaitFor([shown](const auto& got) { return got.size() >= shown; });
        EXPECT_EQ(delivered.size(), shown);
    }

    const std::filesystem::path& work() const { return work_.path(); }
    const std::vector<std::string>& args() const { return args_; }

  private:
    Input input_;
    TempDir work_;
    std::optional<MosquittoBroker> broker_;
    std::optional<MqttSubscriber> subscriber_;
    std::vector<std::string> args_;
};

// The test writes the program's stdin until the program stops reading it: a closed pipe is then
// a failed write here, not the end of the test.
const bool kPipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

TEST(CliStop, ASignalEndsAFileOrStdinRunAsItsEndWouldAndSaysItInTheStatus) {
    const struct {
        Input input;
        int signal;
        std::size_t seen;  // pages on stdout before the signal
        bool archiveAndMqtt;
    } cases[] = {
        {Input::kFile, SIGINT, 1, false},
        {Input::kFile, SIGTERM, 1, true},
        {Input::kFile, SIGTERM, kPages / 2, false},
        {Input::kFile, SIGINT, kPages / 2, true},
        {Input::kFile, SIGINT, kPages - 80, false},
        {Input::kFile, SIGTERM, kPages - 80, true},
        {Input::kStdin, SIGTERM, 1, false},
        {Input::kStdin, SIGINT, 1, true},
        {Input::kStdin, SIGINT, kPages / 2, false},
        {Input::kStdin, SIGTERM, kPages / 2, true},
        {Input::kStdin, SIGTERM, kPages - 80, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input == Input::kFile ? "file" : "stdin") + ", signal " +
                     std::to_string(c.signal) + " after " + std::to_string(c.seen) + " pages" +
                     (c.archiveAndMqtt ? ", archive and MQTT" : ""));
        StoppedRun run(c.input, c.archiveAndMqtt);
        const auto cli = run.Start();
        ASSERT_TRUE(cli->Started());
        if (c.input == Input::kStdin) {
            // Samples enough for the pages awaited and a few more; then the pipe stays open and
            // silent, and the program waits in its read.
            const wave::Bytes& all = LongRecording();
            // Samples of ten pages more than awaited: the program reads whole buffers of a few
            // pages each before it decodes them.
            const std::size_t part = all.size() * (c.seen + 10) / kPages;
            ASSERT_TRUE(cli->WriteStdin({all.begin(), all.begin() + std::min(part, all.size())}));
        }
        // A stdin run is held by its input. A file run is held by its stdout: it writes ahead of
        // the reading only what the pipe holds, and decodes one block more, so it cannot end
        // meanwhile while the rest of its pages would not fit in the pipe (a system whose pipes
        // hold more keeps that check out).
        const std::size_t ahead = cli->StdoutCapacity() / kLeastPageBytes + 2;
        const bool heldBeforeTheEnd =
            c.input == Input::kStdin || c.seen + ahead < static_cast<std::size_t>(kPages);
        ASSERT_TRUE(cli->ReadUntil(AtLeast(c.seen))) << cli->out << cli->Err();
        cli->Signal(c.signal);
        // Stdout is read on only once the program has taken the signal: a loaded machine may
        // otherwise let it decode the rest before its stop is asked for.
        if (heldBeforeTheEnd) {
            EXPECT_TRUE(cli->WaitUntilTaken(c.signal));
        }
        const auto status = cli->Wait();
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        EXPECT_EQ(*status, 128 + c.signal) << cli->Err();
        EXPECT_EQ(cli->Err(), "");
        EXPECT_GE(StdoutPages(cli->out), c.seen);
        if (heldBeforeTheEnd) {
            EXPECT_LT(StdoutPages(cli->out), static_cast<std::size_t>(kPages));
        }
        run.ExpectEveryEndAlike(cli->out);
    }
}

TEST(CliStop, ASignalWithTheBrokerDownStillNamesThePagesNotDelivered) {
    TempDir work;
    wave::WriteFile(work / "long.wav", wave::File({}, LongRecording()));
    const std::string url =
        "mqtt://127.0.0.1:" + std::to_string(MosquittoBroker::FreePort()) + "/pages";
    CliProcess cli({"--mqtt", url, "long.wav"}, work.path(), {});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.ReadUntil(AtLeast(kPages / 4)));
    cli.Signal(SIGTERM);
    const auto status = cli.Wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + SIGTERM);
    const std::vector<std::string> err = SplitLines(cli.Err());
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "pelorand-cli: " + url + ": " + std::to_string(StdoutPages(cli.out)) +
                              " pages not delivered");
}

TEST(CliStop, ASecondSignalEndsTheProgramAtOnce) {
    // The broker's drain is what the second signal cuts short: a host that never answers.
    const SilentHost host;
    TempDir work;
    wave::WriteFile(work / "long.wav", wave::File({}, LongRecording()));
    CliProcess cli({"--mqtt", host.Url(), "long.wav"}, work.path(), {});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.ReadUntil(AtLeast(1)));
    // Taken in either order, SIGINT is the first and SIGTERM the second.
    cli.Signal(SIGINT);
    cli.Signal(SIGTERM);
    const auto status = cli.Wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + SIGTERM) << cli.Err();
}

TEST(CliStop, AReaderThatGoesAwayEndsTheRunWithEveryDecodedPageKept) {
    for (const bool archiveAndMqtt : {false, true}) {
        for (const Input input : {Input::kFile, Input::kStdin}) {
            SCOPED_TRACE(std::string(input == Input::kFile ? "file" : "stdin") +
                         (archiveAndMqtt ? ", archive and MQTT" : ""));
            StoppedRun run(input, archiveAndMqtt);
            const auto cli = run.Start();
            ASSERT_TRUE(cli->Started());
            const wave::Bytes& all = LongRecording();
            if (input == Input::kStdin) {
                ASSERT_TRUE(cli->WriteStdin({all.begin(), all.begin() + all.size() / 4}));
            }
            ASSERT_TRUE(cli->ReadUntil(AtLeast(1)));
            // As `| head -5`: the first page read, then the pipe closed.
            cli->CloseStdout();
            if (input == Input::kStdin) {
                // The writer goes on until the program stops reading.
                cli->WriteStdin({all.begin() + all.size() / 4, all.end()});
                cli->CloseStdin();
            }
            const auto status = cli->Wait();
            ASSERT_TRUE(status.has_value()) << "still running without its reader";
            EXPECT_EQ(*status, 141) << cli->Err();
            EXPECT_EQ(cli->Err(), "");
            // The decoder stopped at its next block; every page it produced is logged, archived
            // and delivered.
            const std::size_t logged = LogPages(run.work());
            EXPECT_GE(logged, 1u);
            EXPECT_LT(logged, static_cast<std::size_t>(kPages));
            if (archiveAndMqtt) {
                EXPECT_EQ(ArchivePages(run.work()), logged);
            }
        }
    }
}

TEST(CliStop, AStdoutThatCannotBeWrittenIsOneLineAndStatus1) {
    TempDir work;
    wave::WriteFile(work / "long.wav", wave::File({}, LongRecording()));
    const std::string full = "standard output: No space left on device";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--archive", "pages.db", "long.wav"}, full},
        {{"--archive", "pages.db", "--json", "long.wav"}, full},
        {{"--archive", "pages.db", "--list"}, full},
        {{"--archive", "pages.db", "--list", "--json"}, full},
    };
    for (const auto& c : cases) {
        const bool decoding = c.args.back() == "long.wav";
        const std::size_t archivedBefore = decoding ? ArchivePages(work.path()) : 0;
        std::string command =
            "cd " + ShellQuoted(work.path().string()) + " && " + ShellQuoted(PELORAND_CLI);
        for (const std::string& arg : c.args) command += " " + ShellQuoted(arg);
        command += " </dev/null >/dev/full 2>err.txt";
        const int raw = std::system(command.c_str());
        SCOPED_TRACE(command);
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(ReadWholeFile(work / "err.txt"), "pelorand-cli: " + c.err + "\n");
        if (decoding) {
            // Stopped at the next block, with the pages decoded so far logged and archived
            // (none when the first reception line could not be written).
            const std::size_t logged = LogPages(work.path());
            EXPECT_LT(logged, static_cast<std::size_t>(kPages));
            EXPECT_EQ(ArchivePages(work.path()) - archivedBefore, logged);
        }
    }
}

TEST(CliStop, AWritePastTheFileSizeLimitIsSaidAsAFailedWrite) {
    TempDir work;
    wave::WriteFile(work / "long.wav", wave::File({}, LongRecording()));
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", "long.wav"}, work.path()).status, 0);
    }
    const struct {
        std::vector<std::string> args;
        int limitKiB;  // below what the run would write to stdout
    } cases[] = {
        {{"--no-log", "long.wav"}, 4},
        // The archive's shared-memory file needs 32 KiB; its JSON records are more than 64.
        {{"--archive", "pages.db", "--list", "--json"}, 64},
    };
    for (const auto& c : cases) {
        // The child shell's own output and the program's stderr go to a pipe: only stdout is a
        // file under the limit.
        std::string command = "cd " + ShellQuoted(work.path().string()) + " && ulimit -f " +
                              std::to_string(c.limitKiB) + " && " + ShellQuoted(PELORAND_CLI);
        for (const std::string& arg : c.args) command += " " + ShellQuoted(arg);
        command += " </dev/null 2>&1 >out.txt; echo \"status $?\"";
        SCOPED_TRACE(command);
        FILE* shell = ::popen(("bash -c " + ShellQuoted(command)).c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string said;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, shell) != nullptr) said += chunk;
        ::pclose(shell);
        // Not killed by SIGXFSZ: the failed write is said, and the status is the program's.
        EXPECT_EQ(said, "pelorand-cli: standard output: File too large\nstatus 1\n");
        EXPECT_EQ(std::filesystem::file_size(work / "out.txt"),
                  static_cast<std::uintmax_t>(c.limitKiB) * 1024);
    }
}

TEST(CliStop, ASilentBrokerHostHoldsTheExitOnlyBriefly) {
    const SilentHost host;
    TempDir work;
    const auto started = std::chrono::steady_clock::now();
    CliProcess cli({"--mqtt", host.Url(), PELORAND_SOURCE_DIR "/test.wav"}, work.path(), {});
    ASSERT_TRUE(cli.Started());
    const auto status = cli.Wait();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::cout << "exit with a silent broker host after " << took.count() << " ms\n";
    ASSERT_TRUE(status.has_value()) << "still running with a silent broker host";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(StdoutPages(cli.out), 3u);
    EXPECT_EQ(cli.Err(), "pelorand-cli: " + host.Url() +
                             ": no answer from the broker within 5 seconds; pages wait for the "
                             "broker (up to 10000)\npelorand-cli: " +
                             host.Url() + ": 3 pages not delivered\n");
}

}  // namespace
