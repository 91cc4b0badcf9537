/*
 * Splits a command APDU into header, data and expected length using only its total byte count,
 * following the short and extended length layouts; a count that fits no layout yields no Apdu.
 */
#include "Apdu.h"

namespace velm::sim::hid {

std::optional<Apdu> Apdu::Parse(const Bytes& b)
{
    if (b.size() < 4)
        return std::nullopt;
    Apdu apdu;
    apdu.cla = b[0];
    apdu.ins = b[1];
    apdu.p1 = b[2];
    apdu.p2 = b[3];
    const size_t n = b.size();
    if (n == 4)
        return apdu;
    if (n == 5) {
        apdu.hasLe = true;
        apdu.le = b[4];
        return apdu;
    }
    // A nonzero fifth byte is a short Lc, for example 00 A4 04 00 02 3F 00: 7 bytes, which is 5 +
    // 2, so the data is 3F 00 and there is no Le.
    if (b[4] != 0) {
        size_t lc = b[4];
        if (n != 5 + lc && n != 6 + lc)
            return std::nullopt;
        apdu.data.assign(b.begin() + 5, b.begin() + 5 + static_cast<long>(lc));
        if (n == 6 + lc) {
            apdu.hasLe = true;
            apdu.le = b[5 + lc];
        }
        return apdu;
    }
    // Extended lengths: 00 and two bytes.
    if (n < 7)
        return std::nullopt;
    apdu.extended = true;
    size_t length = static_cast<size_t>(b[5]) << 8 | b[6];
    // With exactly 7 bytes the two bytes are Le; with more they are Lc, and a zero Lc is refused.
    if (n == 7) {
        apdu.hasLe = true;
        apdu.le = length;
        return apdu;
    }
    if (length == 0 || (n != 7 + length && n != 9 + length))
        return std::nullopt;
    apdu.data.assign(b.begin() + 7, b.begin() + 7 + static_cast<long>(length));
    if (n == 9 + length) {
        apdu.hasLe = true;
        apdu.le = static_cast<size_t>(b[7 + length]) << 8 | b[8 + length];
    }
    return apdu;
}

}  // namespace velm::sim::hid
