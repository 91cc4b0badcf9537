// A door for callbacks into the caller. Run passes a callback through while
// the gate is open; Close shuts it and waits until every callback already
// inside has returned, so that once Close returns none is running and none
// will follow. Close from inside a callback of the same gate waits only for
// the others (it cannot wait for itself).
#ifndef VELM_LIBSDK_LIBDVX_CALLBACKGATE_H
#define VELM_LIBSDK_LIBDVX_CALLBACKGATE_H

#include <condition_variable>
#include <mutex>

namespace velm::dvx {

class CallbackGate {
public:
    void Open();
    void Close();
    bool IsOpen() const;

    // False when the gate was closed and the callback did not run.
    template <class Callback>
    bool Run(Callback&& callback)
    {
        if (!Enter())
            return false;
        struct Leaving {
            CallbackGate* gate;
            ~Leaving() { gate->Leave(); }
        } leaving{this};
        callback();
        return true;
    }

private:
    bool Enter();
    void Leave();

    mutable std::mutex mutex_;
    std::condition_variable left_;
    bool open_ = false;
    int inside_ = 0;
};

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_CALLBACKGATE_H
