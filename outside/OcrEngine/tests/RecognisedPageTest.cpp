// How recognised words become text, cells and table rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecognisedPage.h"

namespace velm::ocr_engine {
namespace {

Word At(const char* text, int left, int top, int right, int bottom)
{
    return Word{text, Box{left, top, right, bottom}, 90};
}

Line LineOf(std::vector<Word> words)
{
    Line line;
    line.words = std::move(words);
    line.box = {line.words.front().box.left, line.words.front().box.top, line.words.back().box.right,
                line.words.front().box.bottom};
    return line;
}

TEST(RecognisedPage, SpacesOnlyBetweenLatinWords)
{
    const struct {
        std::vector<Word> words;
        const char* text;
    } cases[] = {
        {{At("今天", 0, 0, 80, 40), At("天气", 82, 0, 160, 40)}, "今天天气"},
        {{At("Total", 0, 0, 80, 40), At("3,460.00", 100, 0, 200, 40)}, "Total 3,460.00"},
        {{At("合计", 0, 0, 80, 40), At("3,460.00", 90, 0, 200, 40), At("元。", 205, 0, 260, 40)}, "合计3,460.00元。"},
        {{At("品名", 0, 0, 80, 40), At("数量", 400, 0, 480, 40)}, "品名\t数量"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineOf(c.words).Text(), c.text);
}

TEST(RecognisedPage, ColumnsOfATableBecomeRows)
{
    // Tesseract gives each column of a table as a block of its own.
    RecognisedPage page;
    page.width = 1400;
    page.blocks = {
        Block{{LineOf({At("品名", 70, 60, 150, 100)}), LineOf({At("打印纸", 70, 140, 190, 180)})}},
        Block{{LineOf({At("数量", 520, 62, 600, 101)}), LineOf({At("12", 520, 141, 560, 179)})}},
        Block{{LineOf({At("金额", 970, 61, 1050, 100)}), LineOf({At("360.00", 970, 142, 1090, 180)})}},
    };
    const std::vector<std::vector<std::string>> rows = {{"品名", "数量", "金额"}, {"打印纸", "12", "360.00"}};
    EXPECT_EQ(page.TableRows(), rows);
    EXPECT_EQ(page.Text(), "品名\n打印纸\n\n数量\n12\n\n金额\n360.00\n");
}

TEST(RecognisedPage, TextColumnsAreReadOneAfterTheOther)
{
    // Two columns of text Tesseract gave as one block of lines: each line
    // holds a piece of both columns.
    Block columns;
    for (int i = 0; i < 3; ++i) {
        const int top = 100 * i;
        columns.lines.push_back(LineOf({At(i == 0   ? "左一"
                                           : i == 1 ? "左二"
                                                    : "左三",
                                           80, top, 400, top + 30),
                                        At(i == 0   ? "右一"
                                           : i == 1 ? "右二"
                                                    : "右三",
                                           500, top, 820, top + 30)}));
    }
    EXPECT_EQ(columns.ReadingOrder(), (std::vector<std::string>{"左一", "左二", "左三", "右一", "右二", "右三"}));
    // Narrow cells far apart are the rows of a table; two such lines are too few for columns anyway.
    Block table;
    for (int i = 0; i < 3; ++i)
        table.lines.push_back(
            LineOf({At("品名", 70, 80 * i, 150, 80 * i + 40), At("12", 520, 80 * i, 560, 80 * i + 40)}));
    EXPECT_EQ(table.ReadingOrder(), (std::vector<std::string>(3, "品名\t12")));
    Block shortRun{{columns.lines[0], columns.lines[1]}};
    EXPECT_EQ(shortRun.ReadingOrder(), (std::vector<std::string>{"左一\t右一", "左二\t右二"}));
}

}  // namespace
}  // namespace velm::ocr_engine
