// pelorand-cli in its own process, driven while it runs: stdin from a pipe the test writes (or
// /dev/null), stdout through a pipe the test reads as it comes (its buffer made small, so that a
// reader that stops reading holds the program in its next write), stderr into a file. Every wait
// is bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/cli/cli_runner.h"

class CliProcess {
  public:
    static constexpr std::chrono::seconds kPatience{60};

    struct Options {
        bool stdinPipe = false;
        // The stdout pipe's buffer (the smallest the system takes); 0 leaves the system's own.
        int stdoutPipeBytes = 4096;
        // Set in the program's environment.
        std::vector<std::pair<std::string, std::string>> environment = {};
    };

    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& workDir,
               Options options)
        : errPath_(workDir / "stderr.txt") {
        int out[2];
        int in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (options.stdinPipe && ::pipe2(in, O_CLOEXEC) != 0) return;
        if (options.stdoutPipeBytes > 0) ::fcntl(out[1], F_SETPIPE_SZ, options.stdoutPipeBytes);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            const int input = options.stdinPipe ? in[0] : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            if (::chdir(workDir.c_str()) != 0) ::_exit(126);
            // As a user's shell starts it, whatever the test process has set aside.
            ::signal(SIGPIPE, SIG_DFL);
            for (const auto& [name, value] : options.environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(PELORAND_CLI)};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PELORAND_CLI, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        if (options.stdinPipe) {
            ::close(in[0]);
            in_ = in[1];
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseStdin();
        CloseStdout();
    }

    bool Started() const { return pid_ > 0 && out_ >= 0; }

    // Writes all of `bytes` to the program's stdin, reading its stdout meanwhile so that neither
    // side waits for the other. False when it cannot be done within the patience.
    bool WriteStdin(const std::vector<std::uint8_t>& bytes) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (std::size_t at = 0; at < bytes.size();) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd ready[2] = {{in_, POLLOUT, 0}, {out_, POLLIN, 0}};
            if (::poll(ready, 2, 100) <= 0) continue;
            if (ready[1].revents != 0) ReadSome(0);
            if (ready[0].revents & (POLLERR | POLLHUP)) return false;
            if (ready[0].revents & POLLOUT) {
                const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 4096);
                const ssize_t wrote = ::write(in_, bytes.data() + at, piece);
                if (wrote < 0) return false;
                at += static_cast<std::size_t>(wrote);
            }
        }
        return true;
    }
    void CloseStdin() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // Reads stdout until `done` holds for what came so far; false when it does not in time. It
    // reads a little at a time, so that it stops reading close to the point asked for.
    bool ReadUntil(const std::function<bool(const std::string&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done(out)) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100, 32)) return false;
        }
        return true;
    }
    // Reads stdout until it holds `line` (a whole line); false when it does not in time.
    bool WaitForLine(const std::string& line) {
        return ReadUntil(
            [&line](const std::string& got) { return got.find(line + "\n") != std::string::npos; });
    }
    // The reader goes away: the program's next write meets a closed pipe.
    void CloseStdout() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // Waits until the program has taken `signal` from its pending ones, then a moment for it to
    // act on it: a test that holds the program's stdout until then knows the program saw the stop
    // before it could write more. False when the signal is still pending after a few seconds.
    bool WaitUntilTaken(int signal) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const std::string path = "/proc/" + std::to_string(pid_) + "/status";
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream status(path);
            std::optional<bool> pending;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("ShdPnd:", 0) != 0) continue;
                const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                pending = ((mask >> (signal - 1)) & 1U) != 0;
            }
            if (pending == false) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The bytes the stdout pipe holds: how far the program can write ahead of the reading. Some
    // systems keep more than was asked for (a pipe is at least one memory page).
    std::size_t StdoutCapacity() const {
        const int bytes = out_ >= 0 ? ::fcntl(out_, F_GETPIPE_SZ) : -1;
        return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
    }

    // The exit status once the program ends (128 + the signal that ended it), reading the rest
    // of stdout meanwhile; nothing when it does not end in time.
    std::optional<int> Wait() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                while (ReadSome(0)) {
                }
                break;
            }
            if (out_ < 0 || !ReadSome(10)) ::usleep(10'000);
        }
        return status_;
    }

    std::optional<int> StopWith(int signal) {
        Signal(signal);
        return Wait();
    }

    std::string Err() const { return ReadWholeFile(errPath_); }

    std::string out;

  private:
    // False at the end of the output, or when nothing came within the time of a mere look.
    bool ReadSome(int timeoutMs, std::size_t most = 4096) {
        if (out_ < 0) return false;
        pollfd ready{out_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) return timeoutMs > 0;
        char chunk[4096];
        const ssize_t got = ::read(out_, chunk, std::min(most, sizeof chunk));
        if (got <= 0) return false;
        out.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::filesystem::path errPath_;
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::optional<int> status_;
};
