#include "platform/CodePage936.h"

#include <cerrno>
#include <iconv.h>

namespace velm::platform {

namespace {
bool IsSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// One iconv conversion from UTF-16LE, kept for the whole text.
class Converter {
public:
    explicit Converter(const char* to) : handle_(iconv_open(to, "UTF-16LE")) {}
    ~Converter()
    {
        if (handle_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The character's bytes when the code page has a form of at most two
    // bytes for it; false otherwise.
    bool Convert(char16_t unit, std::string* out)
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            return false;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char bytes[8];
        char* source = in;
        char* target = bytes;
        size_t left = sizeof(in), room = sizeof(bytes);
        if (iconv(handle_, &source, &left, &target, &room) == static_cast<size_t>(-1) || left != 0)
            return false;
        size_t made = sizeof(bytes) - room;
        if (made == 0 || made > 2)
            return false;
        out->append(bytes, made);
        return true;
    }

private:
    iconv_t handle_;
};
}  // namespace

std::string ToCodePage936(std::u16string_view text)
{
    Converter gbk("CP936");
    Converter gb18030("GB18030");
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // Characters outside the basic plane have only four-byte forms.
        if (IsSurrogate(unit) || (!gbk.Convert(unit, &out) && !gb18030.Convert(unit, &out)))
            out.push_back('?');
    }
    return out;
}

}  // namespace velm::platform
