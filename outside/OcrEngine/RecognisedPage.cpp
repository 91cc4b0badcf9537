#include "RecognisedPage.h"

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
    Line cell;
    for (const Word& word : words) {
        if (!cell.words.empty() && word.box.left - cell.words.back().box.right > gap) {
            cells.push_back(cell.Text());
            cell.words.clear();
        }
        cell.words.push_back(word);
    }
    if (!cell.words.empty())
        cells.push_back(cell.Text());
    return cells;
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
