/*
 * Gives the calling thread an alternate signal stack unless it already has one, recording the
 * outcome in ready_ and error_. mapping_ is set only after every step has succeeded, so the
 * destructor unmaps only a stack this object created.
 */
#include "platform/AlternateStack.h"

#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace velm::platform {

AlternateSignalStack::AlternateSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0) {
        error_ = errno;
        return;
    }
    // SS_DISABLE is clear when a stack already exists. ready_ is set but mapping_ stays null, so
    // the destructor leaves that stack alone.
    if ((current.ss_flags & SS_DISABLE) == 0) {
        ready_ = true;
        return;
    }
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = page + kAlternateSignalStackSize;
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
        error_ = errno;
        return;
    }
    // A handler that overruns the stack faults on the guard page instead of
    // writing over whatever lies below.
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kAlternateSignalStackSize;
    // If either call fails, the whole mapping is released, guard page included.
    if (mprotect(mapping, page, PROT_NONE) != 0 || sigaltstack(&stack, nullptr) != 0) {
        error_ = errno;
        munmap(mapping, size);
        return;
    }
    mapping_ = mapping;
    mappingSize_ = size;
    ready_ = true;
}

AlternateSignalStack::~AlternateSignalStack()
{
    if (mapping_ == nullptr)
        return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapping_, mappingSize_);
}

}  // namespace velm::platform
