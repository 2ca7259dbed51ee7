#include "alerts/command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

namespace {

// How often a running command is looked at: the delay before the rule may run its next one.
constexpr std::chrono::milliseconds kPoll{5};

std::vector<char*> PointerList(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

CommandRunner::CommandRunner(std::chrono::milliseconds timeout, FailureReport onFailure)
    : timeout_(timeout), onFailure_(std::move(onFailure)), thread_([this] { Loop(); }) {}

bool CommandRunner::Offer(std::vector<std::string> arguments,
                          std::vector<std::string> environment) {
    {
        const std::lock_guard lock(mutex_);
        if (finishing_ || running_ || job_) {
            ++counts_.skipped;
            return false;
        }
        job_ = Job{std::move(arguments), std::move(environment)};
    }
    wake_.notify_one();
    return true;
}

void CommandRunner::Close() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
}

void CommandRunner::Abandon() {
    abandon_ = true;
    Finish();
}

void CommandRunner::Finish() {
    Close();
    if (thread_.joinable()) thread_.join();
}

CommandRunner::Counts CommandRunner::counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

void CommandRunner::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return finishing_ || job_; });
        if (!job_) return;
        const Job job = std::move(*job_);
        job_.reset();
        running_ = true;
        lock.unlock();
        Run(job);
        lock.lock();
        running_ = false;
    }
}

void CommandRunner::Run(const Job& job) {
    std::vector<std::string> arguments = job.arguments;
    std::vector<std::string> environment = job.environment;
    const std::vector<char*> argv = PointerList(arguments);
    const std::vector<char*> envp = PointerList(environment);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Nothing of ours reaches it: not the terminal's input, not the pages on standard output,
    // not the archive's or the broker's descriptors. Its errors go where ours do.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that the time limit ends what it started too; the signals the tool
    // sets aside (a closed pipe) back to their defaults.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    {
        const std::lock_guard lock(mutex_);
        if (error != 0) {
            ++counts_.failed;
            counts_.failure = arguments[0] + ": " + std::strerror(error);
        } else {
            ++counts_.started;
        }
    }
    if (error != 0 && onFailure_)
        onFailure_("its command " + arguments[0] +
                   " could not be started: " + std::strerror(error));
    if (onStarted_) onStarted_();
    if (error == 0) Reap(pid, arguments[0]);
}

void CommandRunner::Reap(int pid, const std::string& program) {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (!abandon_ && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) Ended(status, program);
        if (done == pid || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(kPoll);
    }
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        const std::lock_guard lock(mutex_);
        ++counts_.killed;
    }
    // Killed because the rules were replaced or the program ends: not the command's fault.
    if (!abandon_ && onFailure_) {
        const auto seconds = std::chrono::duration<double>(timeout_).count();
        std::string limit = std::to_string(seconds);
        limit.erase(limit.find_last_not_of('0') + 1);
        if (limit.back() == '.') limit.pop_back();
        onFailure_("its command " + program + " was killed at its time limit of " + limit + " s");
    }
}

void CommandRunner::Ended(int status, const std::string& program) {
    std::string how;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        how = "exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        how = "was ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (how.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        ++counts_.exitedBadly;
        counts_.badEnd = how;
    }
    if (onFailure_) onFailure_("its command " + program + " " + how);
}
