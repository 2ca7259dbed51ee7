// The command-line tool's pipe input: raw mono samples from a file descriptor (standard input)
// until it ends or a stop is asked for, cut into blocks of a capture buffer's size; the last,
// shorter block is decoded too.
#pragma once

#include "cli/cli_source.h"
#include "sources/sample_format.h"

class RawInput final : public CliSource {
  public:
    // format: one channel of UnsignedPcm8 or SignedPcm16 at the rate given on the command line.
    RawInput(int fd, SampleFormat format) : fd_(fd), format_(format) {}
    std::optional<std::string> Run(CliRunContext& run) override;
    std::string Origin() const override { return "-"; }
    bool IsRecording() const override { return true; }

    const SampleFormat& format() const { return format_; }

  private:
    int fd_;
    SampleFormat format_;
};
