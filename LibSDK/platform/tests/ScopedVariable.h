// Sets an environment variable for one test and puts the old value back.
#ifndef VELM_LIBSDK_PLATFORM_TESTS_SCOPEDVARIABLE_H
#define VELM_LIBSDK_PLATFORM_TESTS_SCOPEDVARIABLE_H

#include <cstdlib>
#include <string>

namespace velm::test {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        wasSet_ = old != nullptr;
        old_ = wasSet_ ? old : "";
        setenv(name, value.c_str(), 1);
    }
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
