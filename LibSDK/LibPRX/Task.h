// One piece of work for an instance's worker: a capture job or a
// multi-object clip. Each ends in exactly one callback: Run's, or
// Cancel's when the worker stops before it ran.
#ifndef VELM_LIBSDK_LIBPRX_TASK_H
#define VELM_LIBSDK_LIBPRX_TASK_H

namespace velm::prx {

class ImageKit;

class Task {
public:
    virtual ~Task() = default;
    virtual void Run(const ImageKit& kit) noexcept = 0;
    virtual void Cancel() noexcept = 0;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_TASK_H
