// Texts of the wave-input layer's own result codes, shared by its backends.
#include "sources/wavein.h"

namespace wavein {

std::string WaveIn::DefaultErrorText(Result code) {
    switch (code) {
        case kNoError:
            return "The operation completed successfully.";
        case kError:
            return "An unspecified error occurred in the recording device.";
        case kBadDeviceId:
            return "There is no recording device with this identifier.";
        case kAllocated:
            return "The recording device is already open.";
        case kInvalidHandle:
            return "The recording device is not open.";
        case kNoDriver:
            return "There is no recording device.";
        case kNoMemory:
            return "There is not enough memory for the recording device.";
        case kInvalidParam:
            return "An invalid parameter was passed to the recording device.";
        case kBadFormat:
            return "The recording device cannot record in this format.";
        case kStillRecording:
            return "The buffer is still queued with the recording device.";
        case kUnprepared:
            return "The buffer has not been prepared.";
        case kNotResponding:
            return "The recording device does not respond.";
        default:
            return "Recording device error " + std::to_string(code) + ".";
    }
}

}  // namespace wavein
