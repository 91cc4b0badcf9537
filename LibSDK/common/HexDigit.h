// One hexadecimal digit's value, the step every hex text reader takes.
#ifndef VELM_LIBSDK_COMMON_HEXDIGIT_H
#define VELM_LIBSDK_COMMON_HEXDIGIT_H

namespace velm {

// 0-15 for a hexadecimal digit of either case, -1 otherwise.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_HEXDIGIT_H
