// The processing instance behind PRX_Create. Jobs, turn and edge detection
// run on threads that belong to a started instance, so Startup and Cleanup
// bracket everything the instance does.
#pragma once

#include "common/LibUTK.h"

#include <string>

namespace velm::prx {

class Engine {
public:
    Engine() = default;
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Fails with PRX_ERROR_ALREADY_STARTED on a started instance. The log
    // folder is where the instance keeps files of its own.
    void Startup(UTK_LOG log, std::u16string logFolder);
    // Does nothing on an instance that is not started.
    void Cleanup() noexcept;

private:
    bool started_ = false;
    UTK_LOG log_ = nullptr;
    std::u16string logFolder_;
};

// The multi-object instance behind PRX_MO_Create. It needs no start: each
// clip brings its own image and output folder.
class MultiObjectClipper {};

} // namespace velm::prx
