// A CLWS endpoint with a worker thread, as the service and the sign-pen
// library use it, for tests that need sends the service has no command for
// yet: "big N" answers one N-byte message, "burst K" answers K numbered
// messages, anything else is echoed. Every answer is sent from the worker
// thread, never from the endpoint's own.
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/CLWS.h"
#include "common/LibUTK.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_wake;
std::deque<std::string> g_requests;

void OnReceive(int32_t state, char* data, uint32_t length, void*)
{
    if (state != velm::kClwsMessage)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_requests.emplace_back(data, length);
    g_wake.notify_one();
}

void Worker(velm::CLWS* endpoint)
{
    for (;;) {
        std::string request;
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_wake.wait(lock, [] { return !g_requests.empty(); });
            request = std::move(g_requests.front());
            g_requests.pop_front();
        }
        if (request.rfind("big ", 0) == 0) {
            const std::string big(std::strtoul(request.c_str() + 4, nullptr, 10), 'b');
            endpoint->SendPacket(big.data(), static_cast<uint32_t>(big.size()), velm::kClwsText);
        } else if (request.rfind("burst ", 0) == 0) {
            const unsigned long count = std::strtoul(request.c_str() + 6, nullptr, 10);
            for (unsigned long i = 1; i <= count; ++i) {
                const std::string number = std::to_string(i);
                endpoint->SendPacket(number.c_str(), 0, velm::kClwsText);
            }
        } else {
            endpoint->SendPacket(request.data(), static_cast<uint32_t>(request.size()), velm::kClwsText);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: clws_peer PORT LOGFILE\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    char16_t* path = UTK_UTF8_To_UNICODE(argv[2]);
    UTK_LOG log = UTK_Log_Create(path);
    UTK_Free(path);
    velm::CLWS::SetLog(log);
    velm::CLWS endpoint;
    if (!endpoint.StartupService(std::atoi(argv[1]), &OnReceive, nullptr))
        return 1;
    std::thread(Worker, &endpoint).detach();
    int signal = 0;
    sigwait(&stop, &signal);
    endpoint.CleanupService();
    UTK_Log_Delete(log);
    std::_Exit(0);  // the worker may still be waiting
}
