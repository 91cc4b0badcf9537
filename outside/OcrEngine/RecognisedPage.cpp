#include "RecognisedPage.h"

#include <algorithm>

namespace velm::ocr_engine {
namespace {

char32_t FirstCodePoint(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (s[0] < 0x80)
        return s[0];
    int extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    if (static_cast<size_t>(extra) >= text.size())
        return 0;
    char32_t c = s[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
        c = (c << 6) | (s[i] & 0x3F);
    return c;
}

char32_t LastCodePoint(const std::string& text)
{
    size_t start = text.size();
    while (start > 0) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            break;
    }
    return FirstCodePoint(text.substr(start));
}

}  // namespace

bool IsCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

std::string Line::Text() const
{
    // Cells of a table row are kept apart by a tab.
    std::string text;
    for (const std::string& cell : Cells())
        text += (text.empty() ? "" : "\t") + cell;
    return text;
}

std::string Line::Joined(const std::vector<Word>& words)
{
    std::string text;
    for (const Word& word : words) {
        if (!text.empty() && !IsCjk(LastCodePoint(text)) && !IsCjk(FirstCodePoint(word.text)))
            text += ' ';
        text += word.text;
    }
    return text;
}

std::vector<std::string> Line::Cells() const
{
    std::vector<std::string> cells;
    const int gap = 2 * (box.bottom - box.top);
    std::vector<Word> cell;
    for (const Word& word : words) {
        if (!cell.empty() && word.box.left - cell.back().box.right > gap) {
            cells.push_back(Joined(cell));
            cell.clear();
        }
        cell.push_back(word);
    }
    if (!cell.empty())
        cells.push_back(Joined(cell));
    return cells;
}

std::vector<std::vector<std::string>> RecognisedPage::TableRows() const
{
    std::vector<const Line*> lines;
    for (const Block& block : blocks)
        for (const Line& line : block.lines)
            lines.push_back(&line);
    std::stable_sort(lines.begin(), lines.end(), [](const Line* a, const Line* b) {
        return a->box.top + a->box.bottom < b->box.top + b->box.bottom;
    });
    std::vector<std::vector<const Line*>> rows;
    for (const Line* line : lines) {
        const int middle = (line->box.top + line->box.bottom) / 2;
        if (!rows.empty()) {
            const Line* first = rows.back().front();
            if (middle >= first->box.top && middle <= first->box.bottom) {
                rows.back().push_back(line);
                continue;
            }
        }
        rows.push_back({line});
    }
    std::vector<std::vector<std::string>> table;
    for (auto& row : rows) {
        std::sort(row.begin(), row.end(), [](const Line* a, const Line* b) { return a->box.left < b->box.left; });
        std::vector<std::string> cells;
        for (const Line* line : row)
            for (std::string& cell : line->Cells())
                cells.push_back(std::move(cell));
        table.push_back(std::move(cells));
    }
    return table;
}

std::string RecognisedPage::Text() const
{
    std::string text;
    for (const Block& block : blocks) {
        if (!text.empty())
            text += '\n';
        for (const Line& line : block.lines)
            text += line.Text() + '\n';
    }
    return text;
}

}  // namespace velm::ocr_engine
