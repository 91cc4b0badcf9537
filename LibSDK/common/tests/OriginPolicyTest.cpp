#include "common/OriginPolicy.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

struct OriginCase {
    // A null origin stands for a request without the header, which OriginAllowed admits but
    // HostAllowed refuses.
    const char* origin;  // null: no Origin header
    bool allowed;
};

TEST(OriginPolicy, LoopbackPagesAndLocalProgramsAreAdmitted)
{
    OriginPolicy policy;
    policy.AllowOrigin("https://counter.bank.example");
    const OriginCase cases[] = {
        {nullptr, true},
        {"http://localhost", true},
        {"http://localhost:25014", true},
        {"http://127.0.0.1:8080", true},
        {"https://[::1]:9443", true},
        {"HTTP://LOCALHOST", true},
        {"https://counter.bank.example", true},
        {"https://counter.bank.example/", true},
        {"https://COUNTER.bank.example", true},
        {"https://counter.bank.example:8443", false},
        {"http://counter.bank.example", false},
        {"https://evil.example", false},
        {"http://localhost.evil.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://localhost@evil.example", false},
        {"http://localhost:abc", false},
        {"null", false},
        {"file://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.OriginAllowed(c.origin), c.allowed) << (c.origin ? c.origin : "(none)");
}

TEST(OriginPolicy, HostMustBeALoopbackNameUnlessAdded)
{
    OriginPolicy policy;
    policy.AllowHost("desk-17.branch.local");
    const OriginCase cases[] = {
        {"localhost", true},
        {"localhost:25014", true},
        {"127.0.0.1:9999", true},
        {"[::1]:10001", true},
        {"[::1]", true},
        {"desk-17.branch.local:25014", true},
        {nullptr, false},
        {"", false},
        {"rebind.evil.example:25014", false},
        {"127.0.0.2", false},
        {"[::1]x", false},
        {"localhost:25014:1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.HostAllowed(c.origin), c.allowed) << (c.origin ? c.origin : "(none)");
}

}  // namespace
}  // namespace velm
