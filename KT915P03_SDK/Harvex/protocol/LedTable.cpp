/*
 * Finds the beeper-and-LED selection byte by an exact match of group and both keys in a fixed
 * eight-row table, giving 0 when no row matches.
 */
#include "protocol/LedTable.h"

namespace velm::harvex {

namespace {
struct LedRow {
    int group;
    int key1;
    int key2;
    uint8_t selection;
};

constexpr LedRow kLedTable[] = {
    {1, 1, 1, 0x55}, {1, 0, 1, 0x54}, {1, 1, 0, 0x05}, {1, 0, 0, 0x04},
    {2, 1, 1, 0xAA}, {2, 0, 1, 0xA8}, {2, 1, 0, 0x0A}, {2, 0, 0, 0x08},
};
}  // namespace

uint8_t LedSelection(int group, int key1, int key2)
{
    for (const LedRow& row : kLedTable) {
        if (row.group == group && row.key1 == key1 && row.key2 == key2)
            return row.selection;
    }
    return 0;
}

}  // namespace velm::harvex
