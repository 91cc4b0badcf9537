// The pad control wrappers: one per control family, each calling its
// control's methods by dispatch id through the control's plugin.
#ifndef VELM_VELMINKPAD_PADCONTROLS_H
#define VELM_VELMINKPAD_PADCONTROLS_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/InkControl.h"
#include "common/LibUTK.h"
#include "platform/DynamicLibrary.h"

namespace velm::inkpad {

// A pad model: its logged name, the control family and the control's class id.
struct PadModel {
    int32_t model;
    const char16_t* name;
    const char* classId;
};

// Null for a model outside 1..6.
const PadModel* FindPadModel(int32_t model);

// A call into the control that failed as a call (the control's own
// exception code), not with a result.
struct ControlFault {
    int32_t code;
};

// The results every operation gives back as pnx_error codes.
class PadControl {
public:
    virtual ~PadControl();

    // Loads the plugin of the class id from the controls folder and creates
    // the control in the parent at the rectangle; false (errno set) on failure.
    bool Create(const std::string& controlsFolder, const char* classId, void* parent, int x, int y, int width,
                int height, INK_EVENT event, void* user);
    void Show(bool show);

    virtual int32_t Open(UTK_LOG log) = 0;
    virtual void Close() = 0;
    virtual int32_t Clear(UTK_LOG log) = 0;
    // Sets *text on 0.
    virtual int32_t Image(UTK_LOG log, std::u16string* text) = 0;
    virtual int32_t Save(UTK_LOG log, const std::u16string& path) = 0;
    virtual int32_t Pen(UTK_LOG log, int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue) = 0;

protected:
    // Raise ControlFault when the call fails; the I4 result or text otherwise.
    int32_t CallInt(int32_t dispid, std::initializer_list<ink_value> args = {});
    std::u16string CallText(int32_t dispid, std::initializer_list<ink_value> args = {});
    void CallVoid(int32_t dispid, std::initializer_list<ink_value> args = {});
    static ink_value I4(int32_t value);
    static ink_value UI4(uint32_t value);
    static ink_value Text(const std::u16string& text);

private:
    ink_value Call(int32_t dispid, std::initializer_list<ink_value> args);

    platform::DynamicLibrary plugin_;
    void* control_ = nullptr;
    INK_Invoke_t invoke_ = nullptr;
    INK_ShowControl_t show_ = nullptr;
    INK_DestroyControl_t destroy_ = nullptr;
};

// The wrapper of the model's family.
std::unique_ptr<PadControl> MakePadControl(int32_t model);

}  // namespace velm::inkpad

#endif  // VELM_VELMINKPAD_PADCONTROLS_H
