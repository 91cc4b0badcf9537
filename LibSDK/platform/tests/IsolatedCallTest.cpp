/*
 * Runs work through RunIsolated and checks the text it wrote and whether it finished. Cases cover
 * a normal return, abort, a segmentation fault, an exception, a hang ended by the two-second
 * limit, and a one-megabyte write. A second test shows the work reads the caller's state.
 */
#include "platform/IsolatedCall.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace velm::platform {
namespace {

using namespace std::chrono_literals;

// One case: the work to run, the output expected back and whether it should count as completed.
struct IsolatedCase {
    const char* name;
    std::function<void(const IsolatedWriter&)> work;
    std::string output;
    bool completed;
};

TEST(IsolatedCall, OutputArrivesAndAFailingChildLeavesTheCallerStanding)
{
    const IsolatedCase cases[] = {
        {"returns",
         [](const IsolatedWriter& write) {
             write("one ");
             write("two");
         },
         "one two", true},
        {"aborts",
         [](const IsolatedWriter& write) {
             write("before");
             std::abort();
         },
         "before", false},
        {"crashes",
         [](const IsolatedWriter& write) {
             write("x");
             raise(SIGSEGV);
         },
         "x", false},
        {"throws", [](const IsolatedWriter&) { throw std::runtime_error("no"); }, "", false},
        {"hangs",
         [](const IsolatedWriter& write) {
             write("waiting");
             pause();
         },
         "waiting", false},
        {"large", [](const IsolatedWriter& write) { write(std::string(1 << 20, 'z')); }, std::string(1 << 20, 'z'),
         true},
    };
    for (const IsolatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IsolatedResult result = RunIsolated(c.work, 2s);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.completed, c.completed);
    }
}

TEST(IsolatedCall, ChildSeesTheCallersMemory)
{
    std::string state = "set before the call";
    // The lambda captures `state` by reference; its text arriving shows the work sees memory set
    // before the call.
    const IsolatedResult result = RunIsolated([&](const IsolatedWriter& write) { write(state); }, 2s);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.output, state);
}

}  // namespace
}  // namespace velm::platform
