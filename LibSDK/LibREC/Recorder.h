// The recorder instance behind REC_Create. A recording is started for one
// file and ended by Cleanup, so an instance that never recorded has nothing
// to end.
#ifndef VELM_LIBSDK_LIBREC_RECORDER_H
#define VELM_LIBSDK_LIBREC_RECORDER_H

namespace velm::rec {

class Recorder {
public:
    Recorder() = default;
    ~Recorder() { Cleanup(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Ends the recording that runs; does nothing when none does.
    void Cleanup() noexcept {}
};

}  // namespace velm::rec

#endif  // VELM_LIBSDK_LIBREC_RECORDER_H
