// LibRDX: the paperwork fields read off recognised text, the output format
// of a file name, the checks of its exports, and a job ended by Cleanup:
// no callback after it, no worker left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "OcrFrontEnd.h"
#include "Paperwork.h"
#include "common/LibRDX.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

namespace velm::rdx {
namespace {

// Each case gives a type, a recognised text and the exact JSON expected, so key order, spacing and
// the empty-versus-null rule are all checked.
TEST(Paperwork, FieldsFoundMissingAndEmpty)
{
    const struct {
        int32_t type;
        const char* text;
        const char* json;
    } cases[] = {
        {0,
         "姓名 张明华\n性别 男 民族 汉\n出生 1988年3月7日\n住址 北京市海淀区学院路38号\n公民身份号码 "
         "11010819880307451X\n",
         R"({"name": "张明华", "sex": "男", "nation": "汉", "birth": "1988-03-07", "address": )"
         R"("北京市海淀区学院路38号", "number": "11010819880307451X"})"},
        // The labels without values: empty; the rest of the card missing.
        {0, "姓名\n性别：\n",
         R"({"name": "", "sex": "", "nation": null, "birth": null, "address": null, "number": null})"},
        {1, "中国工商银行\n6222 0212 3456 7890 123\nVALID THRU 09/28\n",
         R"({"number": "6222021234567890123", "valid_thru": "09/28", "bank": "中国工商银行"})"},
        {1, "nothing here", R"({"number": null, "valid_thru": null, "bank": null})"},
        {2,
         "统一社会信用代码 91110108MA01ABCD2X\n名称 北京维尔姆科技有限公司\n法定代表人 李华\n成立日期 "
         "2019年05月20日\n",
         R"({"credit_code": "91110108MA01ABCD2X", "name": "北京维尔姆科技有限公司", "type": null, )"
         R"("legal_representative": "李华", "registered_capital": null, "established": "2019-05-20", "address": null})"},
        {3, "发票代码 011001900111\n发票号码 12345678\n开票日期：2026年12月01日\n价税合计（大写）叁仟 ¥3,460.00\n",
         R"({"invoice_code": "011001900111", "invoice_number": "12345678", "date": "2026-12-01", "buyer": null, )"
         R"("seller": null, "total": "3460.00"})"},
        {4, "姓名 张明华", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaperworkFields(c.type, c.text), c.json) << c.type << ": " << c.text;
}

TEST(Paperwork, QuotesInValuesStayJson)
{
    // The quotes inside the bank name come out escaped, so the object stays valid JSON.
    EXPECT_EQ(PaperworkFields(1, "\"测试\"银行"), R"({"number": null, "valid_thru": null, "bank": "\"测试\"银行"})");
}

TEST(OutputFormat, OfTheFileExtension)
{
    const struct {
        const char* path;
        int32_t format;
    } cases[] = {{"/a/b.txt", 1}, {"/a/b.RTF", 2}, {"b.pdf", 3}, {"b.xls", 4},    {"b.docx", 6},
                 {"b.XlsX", 7},   {"b.doc", 0},    {"b", 0},     {"/a.pdf/b", 0}, {"/a/.txt.png", 0}};
    // By these cases, extensions match regardless of case and a dot in a directory name does not
    // count. A name with no extension, or with one not listed, gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(OutputFormatOfFile(c.path), c.format) << c.path;
}

// Callbacks of one job, collected.
struct Ends {
    // Guards finals and error, which the callback writes on whatever thread the library calls back
    // on and the test reads.
    std::mutex lock;
    std::condition_variable changed;
    // Counts stage-4 callbacks: the tests expect one per ended job and none after Cleanup.
    int finals = 0;
    // Stays -1 until a stage-4 callback stores its error code.
    int32_t error = -1;

    static void Callback(int32_t error, int32_t stage, int32_t, int32_t, const char16_t*, void* user)
    {
        auto* self = static_cast<Ends*>(user);
        if (stage != 4)
            return;
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->finals;
        self->error = error;
        // Wakes a test waiting for finals to reach its round.
        self->changed.notify_all();
    }
};

// Child processes of this process named VelmScribe12.
int Workers()
{
    int count = 0;
    DIR* proc = opendir("/proc");
    // A /proc entry that is not a process has no stat file, so the read below fails and the entry
    // is skipped.
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string pid, name, state, parent;
        // A stat file starts with the pid, the command name in parentheses, the state and the
        // parent pid, so only direct children with that name are counted.
        if (stat >> pid >> name >> state >> parent && name == "(VelmScribe12)" && parent == std::to_string(getpid()))
            ++count;
    }
    closedir(proc);
    return count;
}

class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ocr_ = OCR_Create();
        ASSERT_NE(ocr_, nullptr);
    }
    // Deleting the instance must return OCR_OK in every test.
    void TearDown() override { EXPECT_EQ(OCR_Delete(ocr_), OCR_OK); }

    // Declared before tmpdir_ because members are built in declaration order and tmpdir_ takes
    // this folder's path. TMPDIR then points the library's temporary files into the folder.
    platform::test::TempFolder folder_;
    ::velm::test::ScopedVariable tmpdir_{"TMPDIR", folder_.Path()};
    void* ocr_ = nullptr;
    Ends ends_;
};

TEST_F(Exports, ChecksBeforeAJobStarts)
{
    const char16_t job[] = u"{\"images\": []}";
    // Before OCR_Startup a job is refused with OCR_ERROR_NOT_STARTED even when its other arguments
    // are valid.
    EXPECT_EQ(OCR_Document(ocr_, job, u"English", 1, 80, 1, 0, u"/tmp/x.txt", &Ends::Callback, &ends_),
              OCR_ERROR_NOT_STARTED);
    const std::u16string logs(folder_.Path().begin(), folder_.Path().end());
    ASSERT_EQ(OCR_Startup(ocr_, nullptr, logs.c_str()), OCR_OK);
    EXPECT_EQ(OCR_Document(ocr_, job, u"English", 1, 80, 1, 0, u"/tmp/x.doc", &Ends::Callback, &ends_),
              OCR_ERROR_OUTPUT_FORMAT);
    EXPECT_EQ(OCR_Document(ocr_, job, u"English", 1, 80, 1, 0, u"/tmp/x.txt", nullptr, &ends_),
              OCR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(OCR_Document(ocr_, u"", u"English", 1, 80, 1, 0, u"/tmp/x.txt", &Ends::Callback, &ends_),
              OCR_ERROR_INVALID_ARGUMENT);
    // Type 4 is outside the paperwork types, as it is for PaperworkFields.
    EXPECT_EQ(OCR_Paperwork(ocr_, u"/tmp/card.png", 4, &Ends::Callback, &ends_), OCR_ERROR_INVALID_ARGUMENT);
    // A quote in the image path is refused.
    EXPECT_EQ(OCR_Paperwork(ocr_, u"/tmp/\"card.png", 0, &Ends::Callback, &ends_), OCR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(OCR_Document(nullptr, job, u"English", 1, 80, 1, 0, u"/tmp/x.txt", &Ends::Callback, &ends_),
              OCR_ERROR_INVALID_HANDLE);
    // None of the refused calls left a worker process running.
    EXPECT_EQ(Workers(), 0);
}

TEST_F(Exports, AJobWithoutImagesEndsWithItsCodeAndTheNextStarts)
{
    const std::u16string logs(folder_.Path().begin(), folder_.Path().end());
    ASSERT_EQ(OCR_Startup(ocr_, nullptr, logs.c_str()), OCR_OK);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(OCR_Text(ocr_, u"{\"images\": []}", u"English", &Ends::Callback, &ends_), OCR_OK);
        std::unique_lock<std::mutex> hold(ends_.lock);
        // Waits for this round's final callback, so the second job starts only after the first has
        // ended.
        ends_.changed.wait(hold, [&] { return ends_.finals == round; });
        EXPECT_EQ(ends_.error, OCR_ERROR_NO_IMAGE);
    }
    EXPECT_EQ(Workers(), 0);
    // The text jobs' private files are gone with their jobs.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() + "/velm"))
        EXPECT_EQ(entry.path().filename().string().rfind("velm_ocr_", 0), std::string::npos) << entry.path();
}

TEST_F(Exports, CleanupEndsARunningJobWithoutItsCallbackAndItsWorker)
{
    // A blank page, many times over: a job that runs until it is ended.
    const std::string page = folder_.Path() + "/blank.pgm";
    {
        std::ofstream out(page, std::ios::binary);
        // A binary PGM header followed by 1600 × 1200 bytes of 255, which makes a white page.
        out << "P5 1600 1200 255\n" << std::string(1600 * 1200, '\xff');
    }
    std::u16string job = u"{\"images\": [";
    // Five hundred copies of the same page keep the job running when Cleanup is called.
    for (int i = 0; i < 500; ++i)
        job += std::u16string(i ? u", " : u"") + u"{\"file\": \"" + std::u16string(page.begin(), page.end()) + u"\"}";
    job += u"]}";
    const std::u16string logs(folder_.Path().begin(), folder_.Path().end());
    ASSERT_EQ(OCR_Startup(ocr_, nullptr, logs.c_str()), OCR_OK);
    const std::u16string out(folder_.Path().begin(), folder_.Path().end());
    ASSERT_EQ(OCR_Document(ocr_, job.c_str(), u"English", 1, 80, 1, 0, (out + u"/blank.txt").c_str(), &Ends::Callback,
                           &ends_),
              OCR_OK);
    // A second job started while the first runs is refused with OCR_ERROR_BUSY.
    EXPECT_EQ(OCR_Document(ocr_, job.c_str(), u"English", 1, 80, 1, 0, (out + u"/blank.txt").c_str(), &Ends::Callback,
                           &ends_),
              OCR_ERROR_BUSY);
    // The running job has exactly one worker child.
    EXPECT_EQ(Workers(), 1);
    EXPECT_EQ(OCR_Cleanup(ocr_), OCR_OK);
    EXPECT_EQ(Workers(), 0);
    std::lock_guard<std::mutex> hold(ends_.lock);
    // Cleanup has returned, and no final callback was delivered for the ended job.
    EXPECT_EQ(ends_.finals, 0);
}

}  // namespace
}  // namespace velm::rdx
