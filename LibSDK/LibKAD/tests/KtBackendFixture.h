// kt_multi_card_reader's back-end run directly, with a KT915P03 library
// linked into DIDUD/kt of a scratch folder laid out like bin/.
#ifndef VELM_LIBSDK_LIBKAD_TESTS_KTBACKENDFIXTURE_H
#define VELM_LIBSDK_LIBKAD_TESTS_KTBACKENDFIXTURE_H

#include "KadTestSupport.h"

#include "readers/Backends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velm::kad::test {

class KtBackendFixture : public testing::Test {
protected:
    static constexpr uint32_t kKtModel = 6;

    // Links library as the scratch folder's DIDUD/kt/libKT915P03.so and
    // opens the back-end's log.
    void Install(const std::string& library)
    {
        std::filesystem::create_directories(folder_ / "DIDUD/kt");
        std::filesystem::create_symlink(library, folder_ / "DIDUD/kt/libKT915P03.so");
        log_ = UTK_Log_Create(Utf16Of(folder_ / "kad.log").c_str());
    }
    void TearDown() override
    {
        photo_.Reset();
        UTK_Log_Delete(log_);
    }

    int32_t Read(int32_t cardType)
    {
        records_.Clear();
        photo_.Reset();
        return RunBackend({folder_.Path(), log_}, kKtModel, cardType, records_, photo_);
    }
    std::string Log() const { return ReadText(folder_ / "kad.log"); }

    ScratchFolder folder_;
    UTK_LOG log_ = nullptr;
    CardRecords records_{};
    PhotoText photo_;
};

}  // namespace velm::kad::test

#endif  // VELM_LIBSDK_LIBKAD_TESTS_KTBACKENDFIXTURE_H
