// Pellora over the HID reader simulator: a reader started in a folder of
// the test's own, Pellora's handle on it, and health cards put in its
// contact slot.
#ifndef VELM_KT915P03_SDK_PELLORA_TESTS_READERFIXTURE_H
#define VELM_KT915P03_SDK_PELLORA_TESTS_READERFIXTURE_H

#include "KT915P03_SDK.h"

#include "HidReaderSimulator.h"
#include "PelloraTestSupport.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velm::pellora::test {

class ReaderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader_ = std::make_unique<sim::hid::HidReaderSimulator>();
        std::string error;
        ASSERT_TRUE(reader_->Start(root_.Path(), &error)) << error;
        handle_ = PELLORA(kt_reader_open)();
        ASSERT_GT(handle_, 0);
    }
    void TearDown() override
    {
        PELLORA(kt_reader_close)(handle_);
        reader_->Stop();
    }

    // The health card of this version in the contact slot, found.
    void Insert(int version)
    {
        ASSERT_EQ(
            reader_->Execute("insert contact health " + std::to_string(version) + " " + VELM_HEALTH_CARD_DESCRIPTION),
            "ok");
        Find(version);
    }
    // Finds the card in the contact slot as its version is found, and
    // checks the version read.
    void Find(int version)
    {
        ASSERT_EQ(version == 4 ? PELLORA(kt_rf_yl_cpu_find_card)(0) : PELLORA(kt_rf_yl_cpu_find_cardB)(0), 0);
        ASSERT_EQ(PELLORA(kt_rf_cup_yl_GetCardVersion)(), version);
    }

    platform::test::TempFolder root_;
    velm::test::ScopedVariable rootVariable_{"VELM_HID_ROOT", root_.Path()};
    velm::test::ScopedVariable tmpdir_{"TMPDIR", root_.Path()};
    std::unique_ptr<sim::hid::HidReaderSimulator> reader_;
    int32_t handle_ = 0;
};

}  // namespace velm::pellora::test

#endif  // VELM_KT915P03_SDK_PELLORA_TESTS_READERFIXTURE_H
