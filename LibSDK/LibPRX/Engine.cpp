#include "Engine.h"

#include "Errors.h"

namespace velm::prx {

Engine::~Engine() { Cleanup(); }

void Engine::Startup(UTK_LOG log, std::u16string logFolder)
{
    exports::FailUnless(!started_, PRX_ERROR_ALREADY_STARTED);
    log_ = log;
    logFolder_ = std::move(logFolder);
    started_ = true;
}

void Engine::Cleanup() noexcept
{
    started_ = false;
    log_ = nullptr;
}

} // namespace velm::prx
