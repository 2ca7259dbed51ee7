// pelorand-cli: the decoding chain without a window, for terminals, pipes and scripts.
#include "cli/cli_options.h"
#include "cli/cli_session.h"

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (parsed.exitStatus) return *parsed.exitStatus;
    CliSession session(parsed.options.settings);
    const std::unique_ptr<CliSource> source = MakeSource(parsed.options);
    return session.Run(*source);
}
