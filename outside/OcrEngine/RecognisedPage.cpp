/*
 * Turns recognised words into text. Words are joined with spaces, except next to CJK characters,
 * and a line is split into cells wherever the gap between words is wide. A block is read line by
 * line, unless at least three lines split at the same places like columns of prose; those are read
 * column by column. For the table export, lines from every block are grouped into rows by their
 * vertical middles, and each row's cells are listed from left to right.
 */
#include "RecognisedPage.h"

#include <algorithm>
#include <cstdlib>

namespace velm::ocr_engine {
namespace {

char32_t FirstCodePoint(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (s[0] < 0x80)
        return s[0];
    // The lead byte gives the number of continuation bytes. A sequence cut short by the end of the
    // string yields 0.
    int extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    if (static_cast<size_t>(extra) >= text.size())
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. E4 B8 AD gives 0x4, then
    // 0x138, then 0x4E2D.
    char32_t c = s[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
        c = (c << 6) | (s[i] & 0x3F);
    return c;
}

char32_t LastCodePoint(const std::string& text)
{
    size_t start = text.size();
    while (start > 0) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character.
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
        // A space goes in only when neither side is CJK, so "hello" and "world" give "hello world"
        // but two Chinese words run together.
        if (!text.empty() && !IsCjk(LastCodePoint(text)) && !IsCjk(FirstCodePoint(word.text)))
            text += ' ';
        text += word.text;
    }
    return text;
}

std::vector<std::pair<std::string, Box>> Line::CellBoxes() const
{
    std::vector<std::pair<std::string, Box>> cells;
    const int gap = 2 * (box.bottom - box.top);
    std::vector<Word> cell;
    const auto close = [&] {
        // A cell spans from its first word's left edge to its last word's right edge, with the
        // line's own top and bottom.
        Box bounds{cell.front().box.left, box.top, cell.back().box.right, box.bottom};
        cells.emplace_back(Joined(cell), bounds);
        cell.clear();
    };
    for (const Word& word : words) {
        if (!cell.empty() && word.box.left - cell.back().box.right > gap)
            close();
        cell.push_back(word);
    }
    if (!cell.empty())
        close();
    return cells;
}

std::vector<std::string> Line::Cells() const
{
    std::vector<std::string> cells;
    for (auto& cell : CellBoxes())
        cells.push_back(std::move(cell.first));
    return cells;
}

namespace {

using Cells = std::vector<std::pair<std::string, Box>>;

// Cut at the same places: as many cells, their left edges within tolerance.
bool Aligned(const Cells& a, const Cells& b, int tolerance)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::abs(a[k].second.left - b[k].second.left) > tolerance)
            return false;
    return true;
}

// Columns of text rather than a table: each column wider than twice the
// gap to the next.
bool TextColumns(const std::vector<Cells>& run)
{
    for (size_t k = 0; k + 1 < run.front().size(); ++k) {
        int left = run.front()[k].second.left, right = run.front()[k].second.right;
        int next = run.front()[k + 1].second.left;
        for (const Cells& cells : run) {
            left = std::min(left, cells[k].second.left);
            right = std::max(right, cells[k].second.right);
            next = std::min(next, cells[k + 1].second.left);
        }
        // The gap to the next column must be under half this column's width. A column spanning
        // 100..400 followed by one at 460 leaves 60, under 150, so it reads as text.
        if (next - right >= (right - left) / 2)
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> Block::ReadingOrder() const
{
    constexpr size_t kShortestRun = 3;
    std::vector<std::string> order;
    size_t i = 0;
    while (i < lines.size()) {
        std::vector<Cells> run = {lines[i].CellBoxes()};
        const int tolerance = lines[i].box.bottom - lines[i].box.top;
        size_t j = i + 1;
        // A line of a single cell starts no run, and the loop stops at the first line whose cells
        // do not line up with the run's first line.
        while (run.front().size() > 1 && j < lines.size()) {
            Cells next = lines[j].CellBoxes();
            if (!Aligned(run.front(), next, tolerance))
                break;
            run.push_back(std::move(next));
            ++j;
        }
        // Three or more aligned lines that read as prose columns are read down each column in
        // turn.
        if (run.size() >= kShortestRun && TextColumns(run)) {
            for (size_t k = 0; k < run.front().size(); ++k)
                for (const Cells& cells : run)
                    order.push_back(cells[k].first);
        } else {
            // Otherwise each line goes out whole, with tabs between its cells.
            for (size_t k = i; k < j; ++k)
                order.push_back(lines[k].Text());
        }
        i = j;
    }
    return order;
}

std::vector<std::vector<std::string>> RecognisedPage::TableRows() const
{
    std::vector<const Line*> lines;
    for (const Block& block : blocks)
        for (const Line& line : block.lines)
            lines.push_back(&line);
    // Sorting by top+bottom orders lines by their middles without halving. The stable sort keeps
    // equal lines in their recognised order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line* a, const Line* b) {
        return a->box.top + a->box.bottom < b->box.top + b->box.bottom;
    });
    std::vector<std::vector<const Line*>> rows;
    for (const Line* line : lines) {
        const int middle = (line->box.top + line->box.bottom) / 2;
        if (!rows.empty()) {
            const Line* first = rows.back().front();
            // A line joins the current row only if its middle falls within the box of the row's
            // first line.
            if (middle >= first->box.top && middle <= first->box.bottom) {
                rows.back().push_back(line);
                continue;
            }
        }
        rows.push_back({line});
    }
    std::vector<std::vector<std::string>> table;
    for (auto& row : rows) {
        // Within a row, lines are put left to right and their cells are appended in that order.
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
        // An empty line separates blocks, since each block's lines already end in a newline.
        if (!text.empty())
            text += '\n';
        for (const std::string& line : block.ReadingOrder())
            text += line + '\n';
    }
    return text;
}

}  // namespace velm::ocr_engine
