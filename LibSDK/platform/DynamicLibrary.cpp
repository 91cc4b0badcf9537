/*
 * Owns one dlopen handle and records a failure text in lastError_ after each Open or Symbol call.
 * A move transfers the handle and leaves the source null, so the source's destructor closes
 * nothing.
 */
#include "platform/DynamicLibrary.h"

#include "platform/Messages.h"

#include <dlfcn.h>
#include <utility>

namespace velm::platform {

namespace {
std::string TakeDlError(const char* fallback)
{
    // dlerror returns null when no error is pending, and the caller then gets the fallback
    // message.
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}
}  // namespace

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    // Self-move is skipped, since Close would otherwise release the very handle that is about to
    // be kept.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool DynamicLibrary::Open(const std::string& path)
{
    Close();
    // Clears any stale error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        lastError_ = TakeDlError(messages::kDlopenFailed);
        return false;
    }
    lastError_.clear();
    return true;
}

void DynamicLibrary::Close()
{
    if (handle_ != nullptr)
        dlclose(handle_);
    handle_ = nullptr;
}

bool DynamicLibrary::IsOpen() const
{
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr) {
        // lastError_ is mutable, so this const lookup can still record why it failed.
        lastError_ = handle_ == nullptr ? messages::kLibraryNotOpen : messages::kNoSymbolName;
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    // A symbol may legitimately be null (an absolute or weak one), so only
    // dlerror tells a missing symbol apart; callers get null either way.
    if (address == nullptr) {
        lastError_ = TakeDlError(messages::kSymbolIsNull);
        return nullptr;
    }
    lastError_.clear();
    return address;
}

const std::string& DynamicLibrary::LastError() const
{
    return lastError_;
}

}  // namespace velm::platform
