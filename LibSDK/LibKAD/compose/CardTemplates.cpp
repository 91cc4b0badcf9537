/*
 * Loads the blank card front and back from byte ranges linked into the library and keeps their
 * pixel rows, top row first, in CardTemplate buffers. FindResource finds a range by type and id in
 * a two-row table. LoadOne checks the range, copies out the pixels and swaps the rows top for
 * bottom. Load loads the front and then the back, and if either throws it releases both before
 * passing the exception on, so Loaded() never reports a half-loaded pair.
 */
#include "CardTemplates.h"

#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <new>

extern "C" {
// From Resources.S.
extern const uint8_t velm_kad_front_begin[];
extern const uint8_t velm_kad_front_end[];
extern const uint8_t velm_kad_back_begin[];
extern const uint8_t velm_kad_back_end[];
}

namespace velm::kad {
namespace {

// The offset stored in the file header is never read, so the pixels must start right after these
// 54 bytes.
constexpr size_t kBmpHeaders = 54;

struct ResourceRow {
    const char* type;
    int id;
    const uint8_t* begin;
    const uint8_t* end;
};

const ResourceRow kResources[] = {
    {"ID200DPI_FRONT", 102, velm_kad_front_begin, velm_kad_front_end},
    {"ID200DPI_BACK", 103, velm_kad_back_begin, velm_kad_back_end},
};

// The pixels after the BMP headers, turned so that row 0 is the top row.
void LoadOne(UTK_LOG log, const char* type, int id, CardTemplate& target)
{
    ResourceBytes bytes;
    if (!FindResource(type, id, &bytes)) {
        UTK_Log_Print(log, u"KAD::load_id_template::FindResource(%hs) error: %d", type, ENOENT);
        exports::Fail(KAD_ERROR_FIND_RESOURCE);
    }
    // Exactly 54 + 2024 * 425 = 860254 bytes starting with "BM" are accepted, and any other size
    // or signature is refused.
    if (bytes.size != kBmpHeaders + kCardBytes || bytes.data[0] != 'B' || bytes.data[1] != 'M') {
        UTK_Log_Print(log, u"KAD::load_id_template::LoadResource(%hs) error: %d", type, EINVAL);
        exports::Fail(KAD_ERROR_LOAD_RESOURCE);
    }
    try {
        target.pixels.assign(bytes.data + kBmpHeaders, bytes.data + bytes.size);
    } catch (const std::bad_alloc&) {
        UTK_Log_Print(log, u"KAD::load_id_template::UTK_Alloc(%d) error: Out Of Memory", int(kCardBytes));
        exports::Fail(KAD_ERROR_OUT_OF_MEMORY);
    }
    // The loop swaps 212 pairs of rows through a stack buffer of one row. With 425 rows, the
    // middle row (212) stays where it is.
    uint8_t row[kCardStride];
    for (int32_t r = 0; r < kCardHeight / 2; ++r) {
        uint8_t* top = target.pixels.data() + size_t(r) * kCardStride;
        uint8_t* bottom = target.pixels.data() + size_t(kCardHeight - 1 - r) * kCardStride;
        memcpy(row, top, kCardStride);
        memcpy(top, bottom, kCardStride);
        memcpy(bottom, row, kCardStride);
    }
}

}  // namespace

bool FindResource(const char* type, int id, ResourceBytes* bytes)
{
    for (const ResourceRow& row : kResources) {
        // Both id and type must match, and the first matching row decides. An empty byte range
        // counts as not found.
        if (row.id == id && strcmp(row.type, type) == 0) {
            bytes->data = row.begin;
            bytes->size = size_t(row.end - row.begin);
            return bytes->size > 0;
        }
    }
    return false;
}

void CardTemplates::Load(UTK_LOG log)
{
    try {
        LoadOne(log, "ID200DPI_FRONT", 102, front);
        LoadOne(log, "ID200DPI_BACK", 103, back);
    } catch (...) {
        // Without this, a front loaded before the back failed would stay in memory.
        Release();
        throw;
    }
}

void CardTemplates::Release()
{
    // Empties both buffers, which makes Loaded() false.
    front.pixels = {};
    back.pixels = {};
}

}  // namespace velm::kad
