#include "decoder/decoder.h"

Decoder::Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options, LogFile& log,
                 Timestamper clockSource)
    : clock(std::move(clockSource)),
      assembler(view, options, log, clock),
      synchroniser(slicer, assembler, view, options, clock),
      slicer(synchroniser, meter) {}

void Decoder::ResetForRun() {
    slicer.ResetSlicer();
    synchroniser.ResetSynchroniser();
    assembler.ResetAssembler();
}
