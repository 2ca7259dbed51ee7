// "pelorand.log": one line per page, CR LF ends. Each line goes to the file as it is written,
// so nothing decoded is lost if the program dies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class LogFile {
  public:
    static constexpr const char* kDefaultName = "pelorand.log";

    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Creates the file afresh (an existing one is cut to zero length).
    // Returns the system's reason when it cannot.
    std::optional<std::string> Create(const std::string& path);
    // Writes the line and its CR LF through to the file. Returns the system's reason on failure.
    std::optional<std::string> WriteLine(std::string_view line);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
