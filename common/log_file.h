// "pelorand.log": one line per page, CR LF ends. Each line goes to the file as it is written,
// so nothing decoded is lost if the program dies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file the log must never be written over, whatever path or link names it: the input being
// decoded, the archive and the files beside it.
struct KeptFile {
    std::string path;
    // What the file is, for the reason a log is refused: "the input being decoded".
    std::string what;
};

class LogFile {
  public:
    static constexpr const char* kDefaultName = "pelorand.log";

    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Why a log at `path` would be refused ("it is the input being decoded", "it is a symbolic
    // link", "it is not a regular file"); nullopt for a regular file, a character device or a
    // new one, and for a path
    // whose trouble Create reports as the system's reason (a directory, a missing folder).
    // Creates nothing.
    static std::optional<std::string> Refusal(const std::string& path,
                                              const std::vector<KeptFile>& kept);

    // Creates the file afresh (an existing one is cut to zero length). Never follows a symbolic
    // link and never cuts anything but a regular file that none of `kept` is; writes to a character
    // device such as /dev/null. Returns the refusal or the system's reason when it cannot.
    std::optional<std::string> Create(const std::string& path,
                                      const std::vector<KeptFile>& kept = {});
    // Writes the line and its CR LF through to the file. Returns the system's reason on failure.
    std::optional<std::string> WriteLine(std::string_view line);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
