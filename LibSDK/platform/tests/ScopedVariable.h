// Sets or unsets an environment variable for one test and puts the old
// value back.
#ifndef VELM_LIBSDK_PLATFORM_TESTS_SCOPEDVARIABLE_H
#define VELM_LIBSDK_PLATFORM_TESTS_SCOPEDVARIABLE_H

#include <cstdlib>
#include <string>

namespace velm::test {

class ScopedVariable {
public:
    // value null: unset for the test.
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        wasSet_ = old != nullptr;
        old_ = wasSet_ ? old : "";
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedVariable(const char* name, const std::string& value) : ScopedVariable(name, value.c_str()) {}
    ~ScopedVariable()
    {
        if (wasSet_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::string old_;
    bool wasSet_ = false;
};

}  // namespace velm::test

#endif  // VELM_LIBSDK_PLATFORM_TESTS_SCOPEDVARIABLE_H
