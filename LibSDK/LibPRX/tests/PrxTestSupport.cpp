/*
 * Helpers the capture-job tests share. RunJob ties them together: it registers a tag with an
 * Answers collector and passes Answers::Callback and that tag to PRX_Process. It then blocks in
 * WaitFor until the callback has pushed one Answer under the collector's mutex. The instance comes
 * from StartedInstance and the input from DeskJpeg, which encodes the drawn desk frame through
 * LibIMK. Files a job writes are checked outside LibPRX, either by listing a temporary folder or
 * by running PIL through a shell pipe.
 */
#include "PrxTestSupport.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace velm::prx::testing_support {

Instance StartedInstance()
{
    // The unique_ptr owns the handle from here, so PRX_Delete runs even when the startup check
    // below fails, because EXPECT_EQ does not end the test.
    Instance instance(PRX_Create());
    EXPECT_EQ(PRX_Startup(instance.get(), nullptr, u"/tmp"), PRX_OK);
    return instance;
}

std::vector<uint8_t> DeskJpeg(int32_t width, int32_t height)
{
    const DeskFrame frame = RenderDeskFrame(width, height);
    void* imk = IMK_Create();
    void* data = nullptr;
    uint32_t length = 0;
    // The encoder hands back its own buffer through data and length; the bytes are copied into a
    // vector before that buffer goes to UTK_Free and the encoder is deleted.
    EXPECT_EQ(IMK_DIB_To_JPEG(imk, IMK_LAYOUT_BGR, width, height, frame.dib.data(), 92, 0, 0, &data, &length), 0);
    std::vector<uint8_t> jpeg(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    UTK_Free(data);
    IMK_Delete(imk);
    return jpeg;
}

std::u16string Widen(const std::string& ascii)
{
    // Each char becomes one UTF-16 unit by value, so only ASCII text keeps its meaning.
    return std::u16string(ascii.begin(), ascii.end());
}

std::string Narrow(const std::u16string& ascii)
{
    std::string narrow;
    // Each unit is cast to char, so only units in the ASCII range come back unchanged.
    for (const char16_t unit : ascii)
        narrow.push_back(static_cast<char>(unit));
    return narrow;
}

std::unique_ptr<prx_job> NewJob(int32_t format, const std::string& file)
{
    auto job = std::make_unique<prx_job>();
    // Zeroing the whole record also zeroes file, and std::copy below writes no terminator of its
    // own: the name ends at the first zero left by this memset.
    std::memset(job.get(), 0, sizeof(prx_job));
    job->format = format;
    job->quality = 90;
    job->tiffCompression = 1;
    job->scanWide = 1;
    const std::u16string wide = Widen(file);
    std::copy(wide.begin(), wide.end(), job->file);
    return job;
}

void Answers::Callback(int32_t result, int32_t paper, int32_t format, int32_t barcodeType, const char16_t* barcodeText,
                       const char16_t* const outputs[PRX_MAX_OUTPUTS], void* user)
{
    // user is a Tag made by User, held in tags_, which is how this static function finds its
    // collector and the job's number.
    const Tag& tag = *static_cast<Tag*>(user);
    Answer answer{result, paper, format, barcodeType, Narrow(barcodeText), {}, tag.number};
    // Every slot is read, and those whose first unit is zero are skipped, so outputs keeps the
    // written files in slot order.
    for (size_t i = 0; i < PRX_MAX_OUTPUTS; ++i)
        if (outputs[i][0] != u'\0')
            answer.outputs.push_back(Narrow(outputs[i]));
    // The conversions are done before locking; notify_all makes WaitFor recheck its count.
    const std::lock_guard lock(tag.answers->mutex_);
    tag.answers->answers_.push_back(std::move(answer));
    tag.answers->arrived_.notify_all();
}

void* Answers::User(intptr_t number)
{
    const std::lock_guard lock(mutex_);
    // Each Tag sits behind its own unique_ptr, so its address stays fixed while tags_ grows and
    // the returned pointer lasts as long as the collector.
    tags_.push_back(std::make_unique<Tag>(Tag{this, number}));
    return tags_.back().get();
}

std::vector<Answer> Answers::WaitFor(size_t count)
{
    std::unique_lock lock(mutex_);
    // Only against a hang: a job takes well under a second.
    arrived_.wait_for(lock, std::chrono::minutes(3), [&] { return answers_.size() >= count; });
    // After the timeout this returns what has arrived, possibly fewer than count; callers check
    // the size.
    return answers_;
}

std::vector<Answer> Answers::Received()
{
    const std::lock_guard lock(mutex_);
    return answers_;
}

Answer RunJob(void* instance, const prx_job& job, const std::vector<uint8_t>& jpeg)
{
    Answers answers;
    EXPECT_EQ(PRX_Process(instance, &job, static_cast<uint32_t>(jpeg.size()), jpeg.data(), 0, nullptr,
                          Answers::Callback, answers.User(1), 0),
              PRX_OK);
    const auto received = answers.WaitFor(1);
    EXPECT_EQ(received.size(), 1u);
    // Empty only after the wait timed out; the default Answer then has -1 in every code.
    return received.empty() ? Answer{} : received.front();
}

std::string ShellOutput(const std::string& command)
{
    std::string output;
    // pclose's exit status is not looked at, so a failing command gives just whatever it printed,
    // often nothing.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

std::string PilDescription(const std::string& path)
{
    // Prints format, width, height, rounded DPI and mode separated by spaces, such as "JPEG 1000
    // 1414 200 200 RGB"; a file without dpi info reports 0 0.
    return ShellOutput(
        std::string(VELM_PYTHON) +
        " -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
        "d = i.info.get('dpi', (0, 0)); print(i.format, i.width, i.height, round(d[0]), round(d[1]), i.mode)\" '" +
        path + "'");
}

std::vector<std::string> TemporaryFolder::Files() const
{
    std::vector<std::string> names;
    // directory_iterator gives no set order, so the names are sorted to compare with fixed lists;
    // subfolders are listed by name only.
    for (const auto& entry : std::filesystem::directory_iterator(Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace velm::prx::testing_support

// The watermark is drawn by LibGFX, whose fontconfig keeps its process-wide
// configuration until FcFini, which no library may call while others may
// still use fontconfig. LeakSanitizer reads this in sanitizer builds;
// elsewhere it is unused.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    // Each line of this text is one LeakSanitizer suppression; this one ignores leaks whose stack
    // passes through libfontconfig.so.
    return "leak:libfontconfig.so\n";
}
