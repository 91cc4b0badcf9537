// What recognition finds on a page: blocks of lines of words in reading
// order, each with its box (pixels) and confidence, and the text put
// together from them the way a reader of mixed Chinese and Latin text
// expects it (no spaces between Chinese characters).
#ifndef VELM_OUTSIDE_OCRENGINE_RECOGNISEDPAGE_H
#define VELM_OUTSIDE_OCRENGINE_RECOGNISEDPAGE_H

#include <string>
#include <utility>
#include <vector>

namespace velm::ocr_engine {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Word {
    std::string text;  // UTF-8
    Box box;
    float confidence = 0;  // 0 to 100
};

struct Line {
    std::vector<Word> words;
    Box box;
    // The line's cells joined by tabs (see Cells).
    std::string Text() const;
    // The line cut where the gap between two words is wider than twice the
    // line's height: the cells of a table row.
    // Each cell is its words joined: a space between two words unless one
    // side is a Chinese character or full-width sign.
    std::vector<std::string> Cells() const;
    // The same with each cell's box.
    std::vector<std::pair<std::string, Box>> CellBoxes() const;

    static std::string Joined(const std::vector<Word>& words);
};

struct Block {
    std::vector<Line> lines;
    // The block's text lines in reading order: a run of three or more lines
    // cut into the same cells at the same places, the cells wider than
    // the gaps between them, holds columns of text, read one column after
    // the other; the rows of a table (narrow cells far apart) stay rows.
    std::vector<std::string> ReadingOrder() const;
};

struct RecognisedPage {
    int width = 0, height = 0, dpi = 96;
    std::vector<Block> blocks;
    // Lines joined by '\n', blocks separated by an empty line.
    std::string Text() const;
    // The page as a table: lines of every block that share a height form a
    // row (columns of a table are blocks of their own), each row's cells
    // from left to right.
    std::vector<std::vector<std::string>> TableRows() const;
};

// Whether the code point is written without spaces around it.
bool IsCjk(char32_t c);

}  // namespace velm::ocr_engine

#endif  // VELM_OUTSIDE_OCRENGINE_RECOGNISEDPAGE_H
