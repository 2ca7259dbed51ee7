// The command-line tool's pipe input: raw mono samples from a file descriptor (standard input)
// until it ends, cut into blocks of bufferSize samples; the last, shorter block is decoded too.
#pragma once

#include <cstdint>

#include "cli/cli_source.h"
#include "sources/sample_format.h"

class RawInput final : public CliSource {
public:
    // encoding: UnsignedPcm8 or SignedPcm16.
    RawInput(int fd, std::int32_t sampleRate, SampleEncoding encoding)
        : fd_(fd), sampleRate_(sampleRate), encoding_(encoding) {}
    std::optional<std::string> Run(CliRunContext& run) override;

private:
    int fd_;
    std::int32_t sampleRate_;
    SampleEncoding encoding_;
};
