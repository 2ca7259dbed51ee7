// One complete decoding chain: slicer -> synchroniser -> assembler, wired by reference.
// Sources hand samples to ProcessBuffer; pages come out on the view and in the log.
#pragma once

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/log_file.h"
#include "common/message_view.h"
#include "common/sample_buffer.h"
#include "decoder/assembler.h"
#include "decoder/synchroniser.h"
#include "slicer/slicer.h"

class Decoder {
public:
    Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options, LogFile& log,
            Timestamper clock = Timestamper());
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void ProcessBuffer(SampleBuffer buffer) { slicer.ProcessBuffer(buffer); }
    // The per-run resets that Start performs before the source starts.
    void ResetForRun();

    Timestamper clock;
    Assembler assembler;
    Synchroniser synchroniser;
    Slicer slicer;
};
