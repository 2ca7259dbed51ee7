// Runs the pelorand-cli program as a user would: in a working directory of the test's choosing,
// stdin from a pipe or /dev/null, stdout and stderr captured, and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command with its stdout and stderr captured (in files that whoever the command runs
// as may write), and gives its exit status.
inline CliResult RunCaptured(const std::string& command) {
    TempDir captured;
    std::filesystem::permissions(captured.path(), std::filesystem::perms::all);
    const std::string redirected = command + " >" + ShellQuoted((captured / "out").string()) +
                                   " 2>" + ShellQuoted((captured / "err").string());
    const int raw = std::system(redirected.c_str());
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadWholeFile(captured / "out");
    result.err = ReadWholeFile(captured / "err");
    return result;
}

// stdinFile: piped through cat, so that reads come as a pipe gives them.
inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                        const std::optional<std::filesystem::path>& stdinFile = std::nullopt) {
    std::string command = "cd " + ShellQuoted(workDir.string()) + " && ";
    command += stdinFile ? "cat " + ShellQuoted(stdinFile->string()) + " | " : std::string();
    command += ShellQuoted(PELORAND_CLI);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    if (!stdinFile) command += " </dev/null";
    return RunCaptured(command);
}

inline std::vector<std::string> SplitLines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size()) {
        lines.push_back(text.substr(from, at - from));
    }
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// Stdout without the reception lines, whose clock reading differs from run to run.
inline std::string WithoutReceptionLines(const std::string& out) {
    std::string kept;
    for (const std::string& line : SplitLines(out)) {
        if (!line.ends_with(" Bps")) kept += line + "\n";
    }
    return kept;
}
