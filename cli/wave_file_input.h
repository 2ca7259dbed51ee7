// The command-line tool's default input: a WAV file (or another audio file) as the window reads it.
#pragma once

#include <string>

#include "cli/cli_source.h"

class WaveFileInput final : public CliSource {
public:
    explicit WaveFileInput(std::string fileName) : fileName_(std::move(fileName)) {}
    std::optional<std::string> Run(CliRunContext& run) override;

private:
    std::string fileName_;
};
