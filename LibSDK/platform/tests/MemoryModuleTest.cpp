// Modules loaded from bytes: the answer module (and one that needs a
// library beside it) read from their built files, refusals of damaged
// images with their codes, and the fallback to the runtime folder.
#include "platform/MemoryModule.h"

#include "ScopedVariable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace velm::platform {

namespace {
using Bytes = std::vector<uint8_t>;
using Answer = int32_t (*)();

// Reads the whole file into bytes; a missing file gives an empty vector, which the fixture's size
// check catches.
Bytes ReadModule(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), {});
}

// Returns this process's memory map text, so tests can look for the memfd name a loaded module
// leaves mapped.
std::string Maps()
{
    std::ifstream maps("/proc/self/maps");
    return std::string((std::istreambuf_iterator<char>(maps)), {});
}

// Names of the entries in `folder` that do not start with a dot; a folder that cannot be opened
// gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// Views the start of the image as an ELF header; the image must hold at least a header's bytes
// before this is used.
ElfW(Ehdr) * HeaderOf(Bytes& image)
{
    return reinterpret_cast<ElfW(Ehdr)*>(image.data());
}

// Returns the first program header of the given type, or null. It walks e_phnum entries from
// e_phoff, so both must lie inside the image.
ElfW(Phdr) * SegmentOf(Bytes& image, uint32_t type)
{
    ElfW(Ehdr)* header = HeaderOf(image);
    for (size_t i = 0; i < header->e_phnum; ++i) {
        auto* segment = reinterpret_cast<ElfW(Phdr)*>(image.data() + header->e_phoff + i * sizeof(ElfW(Phdr)));
        if (segment->p_type == type)
            return segment;
    }
    return nullptr;
}

// Reads the answer module for each test and points TMPDIR at a fresh folder. Any use of the
// runtime folder then lands where the test can list it.
class MemoryModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = ReadModule(VELM_TEST_ANSWER_MODULE);
        // The size check catches a missing build product that would read as empty.
        ASSERT_GT(image_.size(), 1000u);
    }

    test::TempFolder folder_;
    // Declared after folder_, so the folder's path exists before TMPDIR is pointed at it.
    velm::test::ScopedVariable tmpdir_{"TMPDIR", folder_.Path()};
    Bytes image_;
};
}  // namespace

TEST_F(MemoryModuleTest, LoadsFromAMemoryFileAndWritesNoFile)
{
    MemoryModule module;
    ASSERT_EQ(module.Load(image_.data(), image_.size(), "answer"), kModuleLoaded) << module.LastError();
    Answer answer = module.Function<Answer>("velm_test_module_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_GE(module.Descriptor(), 0);
    // The loader is given the memory file through its /proc/self/fd path. The map therefore shows
    // the memfd name rather than a file on disk.
    EXPECT_EQ(module.Path(), "/proc/self/fd/" + std::to_string(module.Descriptor()));
    EXPECT_NE(Maps().find("/memfd:velm:answer"), std::string::npos);
    EXPECT_EQ(module.Symbol("no_such_function"), nullptr);
    EXPECT_TRUE(FilesIn(folder_.Path() + "/velm").empty()) << "nothing in the runtime folder";
}

TEST_F(MemoryModuleTest, KeepsItsDescriptorAndLetsGoOnUnload)
{
    MemoryModule module;
    ASSERT_EQ(module.Load(image_.data(), image_.size(), "answer"), kModuleLoaded);
    int fd = module.Descriptor();
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor is open while the module is loaded";
    // The memory file is sealed: what was checked is what runs.
    EXPECT_EQ(write(fd, "x", 1), -1);
    module.Unload();
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_EQ(module.Symbol("velm_test_module_answer"), nullptr);
    // Unload must leave no mapping of the memory file.
    EXPECT_EQ(Maps().find("/memfd:velm:answer"), std::string::npos) << "unloaded";
}

TEST_F(MemoryModuleTest, EachLoadIsAFreshModule)
{
    // The second memory file may get the first one's number, and so its
    // path: the module behind it must still be the new one.
    using Loads = int32_t (*)();
    MemoryModule module;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(module.Load(image_.data(), image_.size(), "answer"), kModuleLoaded);
        // velm_test_module_loads returns 1 each round, which shows every load starts the module's
        // state anew rather than reusing the earlier one.
        EXPECT_EQ(module.Function<Loads>("velm_test_module_loads")(), 1) << "round " << round;
    }
    MemoryModule second;
    ASSERT_EQ(second.Load(image_.data(), image_.size(), "answer"), kModuleLoaded);
    // Two live loads of the same image give distinct function addresses.
    EXPECT_NE(second.Symbol("velm_test_module_answer"), module.Symbol("velm_test_module_answer"));
}

TEST_F(MemoryModuleTest, RefusesDamagedImagesWithTheLoadersCodes)
{
    struct Case {
        const char* what;
        int32_t code;
        void (*damage)(Bytes&);
    };
    // Each case damages a copy of the good image one way. It names the code that both
    // CheckModuleImage and Load must return for it.
    const Case cases[] = {
        {"empty", kModuleNoImage, [](Bytes& image) { image.clear(); }},
        {"not ELF", kModuleNotElf, [](Bytes& image) { image[1] = 'X'; }},
        {"header cut short", kModuleNotElf, [](Bytes& image) { image.resize(20); }},
        {"32-bit", kModuleOtherMachine, [](Bytes& image) { image[EI_CLASS] = ELFCLASS32; }},
        {"big-endian", kModuleOtherMachine, [](Bytes& image) { image[EI_DATA] = ELFDATA2MSB; }},
        {"another machine", kModuleOtherMachine, [](Bytes& image) { HeaderOf(image)->e_machine = EM_SPARC; }},
        {"a program", kModuleBadHeader, [](Bytes& image) { HeaderOf(image)->e_type = ET_EXEC; }},
        {"odd entry size", kModuleBadHeader, [](Bytes& image) { HeaderOf(image)->e_phentsize = 40; }},
        {"no segments", kModuleNoSegments, [](Bytes& image) { HeaderOf(image)->e_phnum = 0; }},
        {"nothing loadable", kModuleNoSegments,
         [](Bytes& image) {
             // Clears every PT_LOAD header in turn, since SegmentOf only finds the first.
             while (ElfW(Phdr)* load = SegmentOf(image, PT_LOAD))
                 load->p_type = PT_NULL;
         }},
        {"no dynamic section", kModuleNoDynamic, [](Bytes& image) { SegmentOf(image, PT_DYNAMIC)->p_type = PT_NULL; }},
        {"table outside", kModuleOutsideImage, [](Bytes& image) { HeaderOf(image)->e_phoff = image.size() - 8; }},
        {"segment outside", kModuleOutsideImage,
         [](Bytes& image) { SegmentOf(image, PT_LOAD)->p_filesz = image.size() + 1; }},
        {"segment far outside", kModuleOutsideImage,
         [](Bytes& image) { SegmentOf(image, PT_DYNAMIC)->p_offset = ~uint64_t{0} - 4; }},
    };
    for (const Case& c : cases) {
        Bytes image = image_;
        c.damage(image);
        // CheckModuleImage and Load must agree on the code. A refused load must leave no
        // descriptor, no loaded module and a non-empty error.
        EXPECT_EQ(CheckModuleImage(image.data(), image.size()), c.code) << c.what;
        MemoryModule module;
        EXPECT_EQ(module.Load(image.data(), image.size(), "damaged"), c.code) << c.what;
        EXPECT_FALSE(module.IsLoaded()) << c.what;
        EXPECT_FALSE(module.LastError().empty()) << c.what;
        EXPECT_EQ(module.Descriptor(), -1) << c.what;
    }
    // A null pointer counts as no image, whatever the size.
    EXPECT_EQ(CheckModuleImage(nullptr, 100), kModuleNoImage);
    EXPECT_EQ(CheckModuleImage(image_.data(), image_.size()), kModuleLoaded);
    // No refused image leaves its memory file mapped.
    EXPECT_EQ(Maps().find("/memfd:velm:damaged"), std::string::npos) << "nothing of them stays";
}

TEST_F(MemoryModuleTest, AModuleNeedingALibraryBesideItIsRefusedByTheLinker)
{
    // From a memory file, $ORIGIN is /proc/self/fd: the neighbour is not found.
    Bytes image = ReadModule(VELM_TEST_NEEDS_NEIGHBOUR_MODULE);
    MemoryModule module;
    // Load reports kModuleLinkFailed, and the error names the missing library.
    EXPECT_EQ(module.Load(image.data(), image.size(), "needs-neighbour"), kModuleLinkFailed);
    EXPECT_NE(module.LastError().find("libvelm_test_neighbour"), std::string::npos) << module.LastError();
    EXPECT_EQ(module.Descriptor(), -1);
}

TEST_F(MemoryModuleTest, FallsBackToTheRuntimeFolderAndRemovesTheFile)
{
    MemoryModule module;
    ASSERT_EQ(module.Load(image_.data(), image_.size(), "answer", MemoryModule::Place::kRuntimeFolder), kModuleLoaded)
        << module.LastError();
    EXPECT_EQ(module.Function<Answer>("velm_test_module_answer")(), 42);
    // From the runtime folder the module is loaded from a real file, so there is no descriptor.
    // The path lies under TMPDIR's velm folder.
    EXPECT_EQ(module.Descriptor(), -1);
    EXPECT_EQ(module.Path().rfind(folder_.Path() + "/velm/answer.", 0), 0u) << module.Path();
    EXPECT_TRUE(FilesIn(folder_.Path() + "/velm").empty()) << "the file goes once the module is mapped";
}

}  // namespace velm::platform
