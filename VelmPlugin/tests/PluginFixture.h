// A plugin on the simulated camera whose commands a test runs as the worker
// does. The packets its callbacks queue stay on a queue the test empties
// itself, so the test decides when each reaches the worker's handlers.
#ifndef VELM_VELMPLUGIN_TESTS_PLUGINFIXTURE_H
#define VELM_VELMPLUGIN_TESTS_PLUGINFIXTURE_H

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "commands/CommandCall.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "platform/CompletionQueue.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"
#include "plugin/CPlugin.h"
#include "protocol/CommandTable.h"

namespace velm::test {

class PluginFixture : public ::testing::Test {
protected:
    // The settings of the session before it starts; each fixture adds its own.
    virtual void Configure(SessionConfig& config) { (void)config; }

    void SetUp() override
    {
        log_ = UTK_Log_Create(Utf16Of(folder_ / "VelmPlugin.log").c_str());
        plugin_.SetLog(log_);
        plugin_.SetQueue(&queue_);
        SessionConfig config;
        config.logFolder = folder_ / "logs/";
        config.modelTable = VELM_MODEL_TABLE;
        config.camera.backend = "virtual";
        config.camera.models = VELM_MODEL_TABLE;
        Configure(config);
        plugin_.Configure(config);
        out_.command = [this](const std::string& text) { sent_.push_back(text); };
        out_.preview = [](int, const char*, uint32_t) {};
        ASSERT_EQ(Ask(R"({"id": 1})"), 0);
    }

    void TearDown() override
    {
        Ask(R"({"id": 3})");
        void* left = nullptr;
        while (queue_.Get(&left, 0))
            if (left != nullptr)
                FreeEventPacket(static_cast<Packet*>(left));
        UTK_Log_Delete(log_);
    }

    // Runs a command as the worker does; gives its "error".
    int Ask(const std::string& request)
    {
        Json::Value parsed;
        Json::Reader().parse(request, parsed);
        const std::string reply = RunCommand(*FindCommand(parsed["id"].asInt()), request.c_str(), plugin_);
        Json::Reader().parse(reply, parsed);
        return parsed["error"].asInt();
    }

    platform::test::TempFolder folder_;
    velm::test::ScopedVariable runtime_{"TMPDIR", folder_.Path().c_str()};
    UTK_LOG log_ = nullptr;
    platform::CompletionQueue queue_;
    CPlugin plugin_;
    EventOutput out_;
    std::vector<std::string> sent_;
};

}  // namespace velm::test

#endif  // VELM_VELMPLUGIN_TESTS_PLUGINFIXTURE_H
