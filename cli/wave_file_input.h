// The command-line tool's default input: a WAV file (or another audio file) as the window reads it.
#pragma once

#include <string>

#include "cli/cli_source.h"

class WaveFileInput final : public CliSource {
  public:
    explicit WaveFileInput(std::string fileName) : fileName_(std::move(fileName)) {}
    std::optional<std::string> Run(CliRunContext& run) override;
    std::string Origin() const override { return fileName_; }
    bool IsRecording() const override { return true; }

  private:
    std::string fileName_;
};
