// Pellora loaded as its own library from the build's bin folder, and its
// exports called by their names and declared types.
#ifndef VELM_KT915P03_SDK_PELLORA_TESTS_PELLORATESTSUPPORT_H
#define VELM_KT915P03_SDK_PELLORA_TESTS_PELLORATESTSUPPORT_H

#include "KT915P03_SDK.h"

#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <type_traits>

namespace velm::pellora::test {

inline platform::DynamicLibrary& Pellora()
{
    static platform::DynamicLibrary* library = [] {
        auto* opened = new platform::DynamicLibrary;
        const char* bin = getenv("VELM_BIN");
        if (!opened->Open(std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/libPellora.so"))
            ADD_FAILURE() << opened->LastError();
        return opened;
    }();
    return *library;
}

template <class F>
F* Export(const char* name)
{
    F* function = Pellora().Function<F*>(name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

}  // namespace velm::pellora::test

#define PELLORA(name) ::velm::pellora::test::Export<std::remove_pointer_t<decltype(&::name)>>(#name)

#endif  // VELM_KT915P03_SDK_PELLORA_TESTS_PELLORATESTSUPPORT_H
