// A started LibKAD instance with its log in a scratch folder, for reads
// through the exports with the drivers of bin/DIDUD.
#ifndef VELM_LIBSDK_LIBKAD_TESTS_KADREADERFIXTURE_H
#define VELM_LIBSDK_LIBKAD_TESTS_KADREADERFIXTURE_H

#include "KadTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace velm::kad::test {

// SetUp makes a log in the scratch folder, then creates and starts a LibKAD instance with it,
// asserting each step. TearDown cleans up and deletes the instance before deleting the log it was
// started with.
class KadReader : public testing::Test {
protected:
    void SetUp() override
    {
        log_ = UTK_Log_Create(Utf16Of(folder_ / "kad.log").c_str());
        ASSERT_NE(log_, nullptr);
        kad_ = KAD_Create();
        ASSERT_NE(kad_, nullptr);
        ASSERT_EQ(KAD_Startup(kad_, log_), KAD_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(KAD_Cleanup(kad_), KAD_OK);
        EXPECT_EQ(KAD_Delete(kad_), KAD_OK);
        UTK_Log_Delete(log_);
    }

    // KAD_Reader delivers its result through the callback. Read notes how many outcomes already
    // exist, waits for one more and returns the first new one. If none arrives in time it returns
    // a default ReadOutcome with error -1.
    ReadOutcome Read(uint32_t model, int32_t cardType)
    {
        const size_t before = outcomes_.All().size();
        EXPECT_EQ(KAD_Reader(kad_, model, cardType, &Outcomes::Callback, &outcomes_), KAD_OK);
        EXPECT_TRUE(outcomes_.WaitFor(before + 1)) << "no callback";
        const std::vector<ReadOutcome> all = outcomes_.All();
        return all.size() > before ? all[before] : ReadOutcome();
    }

    std::string Log() const { return ReadText(folder_ / "kad.log"); }

    // The card description file every reader stand-in reads.
    void Describe(const std::string& text)
    {
        folder_.Write("reader.card", text);
        description_.reset();
        description_ = std::make_unique<ScopedVariable>("VELM_READER_CARD", folder_ / "reader.card");
    }

    ScratchFolder folder_;
    // Declared after folder_, so folder_ exists before its path is read here. The variables point
    // the COM folder and temporary files at the scratch folder for the whole test.
    ScopedVariable comFolder_{"VELM_COM_DIR", folder_.Path()};
    ScopedVariable tmpdir_{"TMPDIR", folder_.Path()};
    UTK_LOG log_ = nullptr;
    void* kad_ = nullptr;
    Outcomes outcomes_;
    std::unique_ptr<ScopedVariable> description_;
};

}  // namespace velm::kad::test

#endif  // VELM_LIBSDK_LIBKAD_TESTS_KADREADERFIXTURE_H
