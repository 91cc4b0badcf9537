// The XLS export: an Excel 97 (BIFF8) workbook, one worksheet per page and
// one row per line with the line's cells in columns, in a compound file of
// one stream ("Workbook"). Texts are stored as UTF-16 LABEL records, which
// every reader of the format accepts.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Utf.h"
#include "Writers.h"

namespace velm::ocr_engine {
namespace {

constexpr size_t kSectorBytes = 512;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// A stream below this size would belong in the mini stream; the workbook
// is padded to it instead.
constexpr size_t kMiniStreamCutoff = 4096;
constexpr size_t kMaxRows = 65536;
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxLabelUnits = 255;
// Cell records point at the first cell format after the 15 style formats.
constexpr uint16_t kCellFormat = 15;

class Bytes {
public:
    void U8(uint8_t value) { data_.push_back(value); }
    void U16(uint16_t value)
    {
        U8(static_cast<uint8_t>(value));
        U8(static_cast<uint8_t>(value >> 8));
    }
    void U32(uint32_t value)
    {
        U16(static_cast<uint16_t>(value));
        U16(static_cast<uint16_t>(value >> 16));
    }
    void Double(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Units(const std::u16string& text)
    {
        for (char16_t unit : text)
            U16(unit);
    }
    void Append(const Bytes& other) { data_.insert(data_.end(), other.data_.begin(), other.data_.end()); }
    void Zeros(size_t count) { data_.insert(data_.end(), count, 0); }
    size_t Size() const { return data_.size(); }
    const std::vector<uint8_t>& Data() const { return data_; }
    void Put32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data_[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

private:
    std::vector<uint8_t> data_;
};

void Record(Bytes* out, uint16_t type, const Bytes& body)
{
    out->U16(type);
    out->U16(static_cast<uint16_t>(body.Size()));
    out->Append(body);
}

void Bof(Bytes* out, uint16_t kind)
{
    Bytes body;
    body.U16(0x0600);  // BIFF8
    body.U16(kind);    // 5 workbook globals, 0x10 worksheet
    body.U16(0x0DBB);  // build
    body.U16(0x07CC);  // year
    body.U32(0);
    body.U32(6);
    Record(out, 0x0809, body);
}

void Eof(Bytes* out)
{
    Record(out, 0x000A, Bytes());
}

void Globals(Bytes* out)
{
    Bof(out, 0x0005);
    Bytes codepage;
    codepage.U16(1200);  // UTF-16
    Record(out, 0x0042, codepage);
    Bytes window;
    window.U16(0);
    window.U16(0);
    window.U16(0x4000);
    window.U16(0x2000);
    window.U16(0x0038);
    window.U16(0);
    window.U16(0);
    window.U16(1);
    window.U16(600);
    Record(out, 0x003D, window);
    Bytes font;
    font.U16(200);     // height, twips
    font.U16(0);       // attributes
    font.U16(0x7FFF);  // colour: automatic
    font.U16(400);     // weight
    font.U16(0);       // escapement
    font.U8(0);        // underline
    font.U8(0);        // family
    font.U8(134);      // character set: GB2312
    font.U8(0);
    const std::u16string name = u"SimSun";
    font.U8(static_cast<uint8_t>(name.size()));
    font.U8(1);
    font.Units(name);
    for (int i = 0; i < 4; ++i)  // fonts 0 to 3, then 5 (index 4 is never used)
        Record(out, 0x0031, font);
    for (int i = 0; i <= kCellFormat; ++i) {
        Bytes xf;
        xf.U16(0);                                  // font
        xf.U16(0);                                  // number format: General
        xf.U16(i < kCellFormat ? 0xFFF5 : 0x0001);  // style formats, then a cell format
        xf.U16(0x0020);                             // bottom aligned
        xf.U16(i < kCellFormat ? 0xF400 : 0x0000);
        xf.U32(0);
        xf.U32(0);
        xf.U16(0x20C0);
        Record(out, 0x00E0, xf);
    }
}

// The cells of a page: rows of texts.
std::vector<std::vector<std::u16string>> Rows(const RecognisedPage& page)
{
    std::vector<std::vector<std::u16string>> rows;
    for (const auto& cells : page.TableRows()) {
        if (rows.size() == kMaxRows)
            return rows;
        std::vector<std::u16string> row;
        for (const std::string& cell : cells) {
            if (row.size() == kMaxColumns)
                break;
            std::u16string text = Utf16FromUtf8(cell);
            if (text.size() > kMaxLabelUnits)
                text.resize(kMaxLabelUnits);
            row.push_back(std::move(text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Bytes Sheet(const RecognisedPage& page, int32_t paper)
{
    const auto rows = Rows(page);
    size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    Bytes out;
    Bof(&out, 0x0010);
    Bytes dimensions;
    dimensions.U32(0);
    dimensions.U32(static_cast<uint32_t>(rows.size()));
    dimensions.U16(0);
    dimensions.U16(static_cast<uint16_t>(columns));
    dimensions.U16(0);
    Record(&out, 0x0200, dimensions);
    Bytes setup;
    setup.U16(static_cast<uint16_t>(paper));
    setup.U16(100);                           // scale
    setup.U16(1);                             // first page number
    setup.U16(1);                             // fit to one page wide
    setup.U16(1);                             // and high
    setup.U16(paper != 0 ? 0x0000 : 0x0004);  // no paper set: the printer's default
    setup.U16(600);
    setup.U16(600);
    setup.Double(0.5);
    setup.Double(0.5);
    setup.U16(1);
    Record(&out, 0x00A1, setup);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            Bytes label;
            label.U16(static_cast<uint16_t>(r));
            label.U16(static_cast<uint16_t>(c));
            label.U16(kCellFormat);
            label.U16(static_cast<uint16_t>(rows[r][c].size()));
            label.U8(1);
            label.Units(rows[r][c]);
            Record(&out, 0x0204, label);
        }
    Bytes window;
    window.U16(0x06B6);
    window.U16(0);
    window.U16(0);
    window.U32(0x40);
    window.U16(0);
    window.U16(0);
    window.U32(0);
    Record(&out, 0x023E, window);
    Eof(&out);
    return out;
}

Bytes Workbook(const std::vector<RecognisedPage>& pages, int32_t paper)
{
    Bytes globals;
    Globals(&globals);
    std::vector<Bytes> sheets;
    std::vector<size_t> offsetAt;
    for (size_t i = 0; i < pages.size(); ++i) {
        Bytes sheet;
        offsetAt.push_back(globals.Size() + 4);
        const std::u16string name = u"Page " + Utf16FromUtf8(std::to_string(i + 1));
        sheet.U32(0);  // the sheet's offset, filled in below
        sheet.U8(0);
        sheet.U8(0);
        sheet.U8(static_cast<uint8_t>(name.size()));
        sheet.U8(1);
        sheet.Units(name);
        Record(&globals, 0x0085, sheet);
        sheets.push_back(Sheet(pages[i], paper));
    }
    Eof(&globals);
    size_t offset = globals.Size();
    for (size_t i = 0; i < sheets.size(); ++i) {
        globals.Put32(offsetAt[i], static_cast<uint32_t>(offset));
        offset += sheets[i].Size();
    }
    for (const Bytes& sheet : sheets)
        globals.Append(sheet);
    if (globals.Size() < kMiniStreamCutoff)
        globals.Zeros(kMiniStreamCutoff - globals.Size());
    return globals;
}

void DirectoryEntry(Bytes* out, const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    Bytes entry;
    entry.Units(name);
    entry.Zeros(64 - name.size() * 2);
    entry.U16(name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
    entry.U8(type);
    entry.U8(1);  // black
    entry.U32(kNoStream);
    entry.U32(kNoStream);
    entry.U32(child);
    entry.Zeros(16 + 4 + 8 + 8);
    entry.U32(start);
    entry.U32(size);
    entry.U32(0);
    out->Append(entry);
}

// The compound file holding one stream named "Workbook".
Bytes CompoundFile(const Bytes& stream)
{
    const size_t streamSectors = (stream.Size() + kSectorBytes - 1) / kSectorBytes;
    size_t fatSectors = 1;
    while (fatSectors * (kSectorBytes / 4) < streamSectors + 1 + fatSectors)
        ++fatSectors;
    const auto directorySector = static_cast<uint32_t>(streamSectors);
    Bytes out;
    out.U32(0xE011CFD0);
    out.U32(0xE11AB1A1);
    out.Zeros(16);
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9);  // 512-byte sectors
    out.U16(6);  // 64-byte mini sectors
    out.Zeros(6);
    out.U32(0);  // directory sectors (version 3)
    out.U32(static_cast<uint32_t>(fatSectors));
    out.U32(directorySector);
    out.U32(0);
    out.U32(static_cast<uint32_t>(kMiniStreamCutoff));
    out.U32(kEndOfChain);  // no mini FAT
    out.U32(0);
    out.U32(kEndOfChain);  // no further FAT list
    out.U32(0);
    for (size_t i = 0; i < 109; ++i)
        out.U32(i < fatSectors ? static_cast<uint32_t>(streamSectors + 1 + i) : kFreeSector);
    // The stream, padded to whole sectors.
    out.Append(stream);
    out.Zeros(streamSectors * kSectorBytes - stream.Size());
    // The directory: the root, the stream, two empty entries.
    DirectoryEntry(&out, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(&out, u"Workbook", 2, kNoStream, 0, static_cast<uint32_t>(stream.Size()));
    DirectoryEntry(&out, u"", 0, kNoStream, 0, 0);
    DirectoryEntry(&out, u"", 0, kNoStream, 0, 0);
    // The allocation table.
    for (size_t sector = 0; sector < fatSectors * (kSectorBytes / 4); ++sector) {
        if (sector + 1 < streamSectors)
            out.U32(static_cast<uint32_t>(sector + 1));
        else if (sector + 1 == streamSectors || sector == directorySector)
            out.U32(kEndOfChain);
        else if (sector > directorySector && sector <= directorySector + fatSectors)
            out.U32(kFatSector);
        else
            out.U32(kFreeSector);
    }
    return out;
}

}  // namespace

int32_t WriteXls(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params)
{
    const Bytes file = CompoundFile(Workbook(pages, params.sheetPaper != 0 ? ExcelPaperOf(params.sheetPaper) : 0));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return kWriteFailed;
    out.write(reinterpret_cast<const char*>(file.Data().data()), static_cast<std::streamsize>(file.Size()));
    out.close();
    return out ? kOk : kWriteFailed;
}

}  // namespace velm::ocr_engine
