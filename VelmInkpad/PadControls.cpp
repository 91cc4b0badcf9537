/*
 * Hides the pad-control plugins behind PadControl. Create loads <folder>/<classId>.so, resolves
 * its four INK_ functions and creates the control. Each operation then calls control methods by
 * dispatch id through Call, which throws ControlFault when the invoke itself fails, so a failed
 * call is kept apart from a method's nonzero result. SignPadControl serves models 1 and 2, and
 * GtControl serves models 3 to 6, which share one class id. Most operations map the control's
 * results to pnx codes and log the method name each id stands for.
 */
#include "PadControls.h"

#include <cerrno>
#include <vector>

#include "common/LibPNX.h"

namespace velm::inkpad {
namespace {

constexpr char kSp370[] = "4ACEC2B1-258A-49F0-AA68-73EA481F195B";
constexpr char kSp1050[] = "EDA59481-BE55-4807-B2D3-46B44C6A4B53";
constexpr char kGt[] = "8776A5D9-D096-4F03-AA5B-7ACEF6813F6B";

// Models 3 to 6 share the GT class id, so they load the same plugin and differ only in the model
// number GtControl keeps.
const PadModel kModels[] = {
    {1, u"SP370", kSp370}, {2, u"SP1050E", kSp1050}, {3, u"GT-100S/102L", kGt},
    {4, u"GT-116", kGt},   {5, u"GT-156S", kGt},     {6, u"CT10FWE", kGt},
};

// The 370D and the 1050E share most of their methods; their ids differ.
class SignPadControl : public PadControl {
public:
    // sp370_ is true for model 1. It picks the 370D's or the 1050E's dispatch ids and log names.
    explicit SignPadControl(bool sp370) : sp370_(sp370) {}

    // Only the result of id 12 is checked. A nonzero result becomes PNX_ERROR_OPEN_DEVICE, while
    // the follow-up calls' results are ignored and only a thrown ControlFault stops them.
    int32_t Open(UTK_LOG log) override
    {
        const int32_t rc = CallInt(12);
        if (rc != 0) {
            UTK_Log_Print(log, sp370_ ? u"HWInitialize() error: %d" : u"HWOpenDevice() error: %d", rc);
            return PNX_ERROR_OPEN_DEVICE;
        }
        if (sp370_) {
            CallInt(14, {I4(1)});  // the notification window: this host
        } else {
            // The 1050E gets two further setup calls with 1, which Close repeats with 0.
            CallInt(7, {I4(1), I4(0)});
            CallInt(19, {I4(1)});
        }
        return PNX_OK;
    }

    // Id 3 is the same call Clear uses, so the pad is wiped first. Id 13 comes last, after the
    // 1050E's calls with 0.
    void Close() override
    {
        CallInt(3);
        if (!sp370_) {
            CallInt(7, {I4(0), I4(0)});
            CallInt(19, {I4(0)});
        }
        CallInt(13);
    }

    int32_t Clear(UTK_LOG log) override
    {
        const int32_t rc = CallInt(3);
        if (rc != 0) {
            UTK_Log_Print(log, u"HWClearPenSign() error: %d", rc);
            return PNX_ERROR_EXCEPTION;
        }
        return PNX_OK;
    }

    int32_t Image(UTK_LOG log, std::u16string* text) override
    {
        // Id 15 returning 0 means the pad holds no signature. The image id depends on the model:
        // 21 for the 370D and 24 for the 1050E.
        if (CallInt(15) == 0) {
            UTK_Log_Print(log, u"HN_GetJpgBase64() error: %d", PNX_ERROR_NO_SIGN_DATA);
            return PNX_ERROR_NO_SIGN_DATA;
        }
        *text = CallText(sp370_ ? 21 : 24, {I4(1)});
        return PNX_OK;
    }

    int32_t Save(UTK_LOG log, const std::u16string& path) override
    {
        if (CallInt(15) == 0)
            return PNX_ERROR_NO_SIGN_DATA;
        // The 370D sets the path with id 1 and then saves with id 22; the 1050E passes the path in
        // the single call 23.
        if (sp370_) {
            int32_t rc = CallInt(1, {Text(path)});
            if (rc != 0) {
                UTK_Log_Print(log, u"HWSetFilePath() error: %d", rc);
                return PNX_ERROR_EXCEPTION;
            }
            rc = CallInt(22);
            if (rc != 0) {
                UTK_Log_Print(log, u"HWSaveActualSizeImg() error: %d", rc);
                return PNX_ERROR_EXCEPTION;
            }
            return PNX_OK;
        }
        const int32_t rc = CallInt(23, {Text(path)});
        if (rc != 0) {
            UTK_Log_Print(log, u"HWSaveCroppedImg() error: %d", rc);
            return PNX_ERROR_EXCEPTION;
        }
        return PNX_OK;
    }

    int32_t Pen(UTK_LOG log, int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue) override
    {
        int32_t result = PNX_OK;
        // Packs 0x00RRGGBB from the low byte of each component. For example, red 255, green 128
        // and blue 0 give 0x00FF8000.
        const uint32_t color = (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
                               static_cast<uint32_t>(blue & 0xFF);
        const struct {
            int32_t dispid;
            ink_value value;
            const char16_t* line;
        } steps[] = {{9, I4(mode), u"HWSetPenMode() error: %d"},
                     {10, I4(weight), u"HWSetPenWidth() error: %d"},
                     {11, UI4(color), u"HWSetPenColor() error: %d"}};
        // All three settings are tried even after one fails. Each failure is logged under its own
        // name, and any failure makes the result PNX_ERROR_SETTING.
        for (const auto& step : steps) {
            const int32_t rc = CallInt(step.dispid, {step.value});
            if (rc != 0) {
                UTK_Log_Print(log, step.line, rc);
                result = PNX_ERROR_SETTING;
            }
        }
        return result;
    }

private:
    bool sp370_;
};

class GtControl : public PadControl {
public:
    explicit GtControl(int32_t model) : model_(model) {}

    int32_t Open(UTK_LOG log) override
    {
        // Models 5 and 6 open with 1; models 3 and 4 open with 0.
        const int32_t rc = CallInt(1, {I4(model_ == 5 || model_ == 6 ? 1 : 0)});
        if (rc != 0) {
            UTK_Log_Print(log, u"HN_OpenDevice() error: %d", rc);
            return PNX_ERROR_OPEN_DEVICE;
        }
        return PNX_OK;
    }

    // Id 6, the same call Clear uses, runs before id 2. Both results are discarded.
    void Close() override
    {
        CallVoid(6);
        CallVoid(2);
    }

    int32_t Clear(UTK_LOG) override
    {
        CallVoid(6);
        return PNX_OK;
    }

    // The GT control reports errors as text. Only these four exact strings count as errors. Any
    // other text, empty included, is passed on as the image, and OnImage treats empty text as no
    // sign data.
    int32_t Image(UTK_LOG log, std::u16string* text) override
    {
        const std::u16string answer = CallText(4);
        static const struct {
            const char16_t* text;
            int32_t result;
        } kErrors[] = {{u"-13", PNX_ERROR_NO_SIGN_DATA},
                       {u"-2", PNX_ERROR_OUT_OF_MEMORY},
                       {u"-1", PNX_ERROR_EXCEPTION},
                       {u"-4", PNX_ERROR_NOT_OPEN}};
        for (const auto& error : kErrors)
            if (answer == error.text) {
                UTK_Log_Print(log, u"HN_GetJpgBase64() error: %d", error.result);
                return error.result;
            }
        *text = answer;
        return PNX_OK;
    }

    int32_t Save(UTK_LOG log, const std::u16string& path) override
    {
        const int32_t rc = CallInt(3, {Text(path)});
        if (rc == 0)
            return PNX_OK;
        UTK_Log_Print(log, u"HN_SaveImageFile() error: %d", rc);
        // Only code 13 maps to no sign data; every other nonzero code becomes PNX_ERROR_EXCEPTION.
        return rc == 13 ? PNX_ERROR_NO_SIGN_DATA : PNX_ERROR_EXCEPTION;
    }

    int32_t Pen(UTK_LOG log, int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue) override
    {
        // All five pen values go in one call, with the colour unpacked, unlike SignPadControl's
        // packed colour.
        const int32_t rc = CallInt(5, {I4(mode), I4(weight), I4(red), I4(green), I4(blue)});
        if (rc != 0) {
            UTK_Log_Print(log, u"HN_SetPenOption() error: %d", rc);
            return PNX_ERROR_SETTING;
        }
        return PNX_OK;
    }

private:
    int32_t model_;
};

}  // namespace

// A linear search over kModels; null for a model that is not listed.
const PadModel* FindPadModel(int32_t model)
{
    for (const PadModel& row : kModels)
        if (row.model == model)
            return &row;
    return nullptr;
}

std::unique_ptr<PadControl> MakePadControl(int32_t model)
{
    // Model 1 is the 370D, hence the bool passed to SignPadControl.
    if (model == 1 || model == 2)
        return std::make_unique<SignPadControl>(model == 1);
    if (model >= 3 && model <= 6)
        return std::make_unique<GtControl>(model);
    return nullptr;
}

// control_ is non-null only after all four functions resolved and create succeeded, so destroy_ is
// set whenever control_ is.
PadControl::~PadControl()
{
    if (control_ != nullptr && destroy_ != nullptr)
        destroy_(control_);
}

bool PadControl::Create(const std::string& controlsFolder, const char* classId, void* parent, int x, int y, int width,
                        int height, INK_EVENT event, void* user)
{
    // A missing or unloadable plugin file gives ENOENT; a missing entry point gives ENOSYS.
    if (!plugin_.Open(controlsFolder + "/" + classId + ".so")) {
        errno = ENOENT;
        return false;
    }
    auto create = plugin_.Function<INK_CreateControl_t>("INK_CreateControl");
    invoke_ = plugin_.Function<INK_Invoke_t>("INK_Invoke");
    show_ = plugin_.Function<INK_ShowControl_t>("INK_ShowControl");
    destroy_ = plugin_.Function<INK_DestroyControl_t>("INK_DestroyControl");
    if (create == nullptr || invoke_ == nullptr || show_ == nullptr || destroy_ == nullptr) {
        errno = ENOSYS;
        return false;
    }
    // A null control from create fails without setting errno.
    control_ = create(classId, parent, x, y, width, height, event, user);
    return control_ != nullptr;
}

void PadControl::Show(bool show)
{
    if (control_ != nullptr)
        show_(control_, show ? 1 : 0);
}

ink_value PadControl::I4(int32_t value)
{
    ink_value v{};
    v.type = INK_I4;
    v.i4 = value;
    return v;
}

ink_value PadControl::UI4(uint32_t value)
{
    ink_value v{};
    v.type = INK_UI4;
    v.ui4 = value;
    return v;
}

// Points into the caller's string without copying, so the string must outlive the Call that uses
// it. The path references in Save do.
ink_value PadControl::Text(const std::u16string& text)
{
    ink_value v{};
    v.type = INK_TEXT;
    v.text = const_cast<char16_t*>(text.c_str());
    return v;
}

// The arguments are copied into a vector to get a contiguous array, and null is passed when there
// are none. A nonzero invoke code throws before the result is read.
ink_value PadControl::Call(int32_t dispid, std::initializer_list<ink_value> args)
{
    const std::vector<ink_value> list(args);
    ink_value result{};
    const int32_t rc =
        invoke_(control_, dispid, list.empty() ? nullptr : list.data(), static_cast<int32_t>(list.size()), &result);
    if (rc != 0)
        throw ControlFault{rc};
    return result;
}

// Any text result is freed and ignored. A UI4 result is reinterpreted as int32; for every other
// type the i4 member is returned.
int32_t PadControl::CallInt(int32_t dispid, std::initializer_list<ink_value> args)
{
    ink_value result = Call(dispid, args);
    if (result.type == INK_TEXT)
        UTK_SysFreeString(result.text);
    return result.type == INK_UI4 ? static_cast<int32_t>(result.ui4) : result.i4;
}

// A non-text result throws INK_E_TYPEMISMATCH. A null text gives an empty string, and the
// control's string is freed after the copy.
std::u16string PadControl::CallText(int32_t dispid, std::initializer_list<ink_value> args)
{
    ink_value result = Call(dispid, args);
    if (result.type != INK_TEXT)
        throw ControlFault{INK_E_TYPEMISMATCH};
    std::u16string text = result.text != nullptr ? std::u16string(result.text) : std::u16string();
    UTK_SysFreeString(result.text);
    return text;
}

// The result is discarded, but a text result is still freed.
void PadControl::CallVoid(int32_t dispid, std::initializer_list<ink_value> args)
{
    ink_value result = Call(dispid, args);
    if (result.type == INK_TEXT)
        UTK_SysFreeString(result.text);
}

}  // namespace velm::inkpad
