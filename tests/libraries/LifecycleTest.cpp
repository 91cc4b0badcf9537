// The lifecycle every library of the service shares: create, start, clean
// up and delete, alone and in the order ID_Initialize and ID_Deinitialize
// run them, and the library files that carry it.
#include <algorithm>
#include "LibraryTable.h"
#include "LibraryTestSupport.h"
#include "common/LibUTK.h"
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

namespace {

using namespace velm::test;

// The main log and log folder, as the service hands them to every library.
class ServiceLog {
public:
    ServiceLog()
        : logFolder_(Ascii16(folder_.Path())), log_(UTK_Log_Create(Ascii16(folder_ / "VelmPlugin.log").c_str()))
    {
    }
    ~ServiceLog() { UTK_Log_Delete(log_); }
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    UTK_LOG Handle() const { return log_; }
    const char16_t* Folder() const { return logFolder_.c_str(); }
    std::vector<LogEntry> Entries() const { return ReadLog(folder_ / "VelmPlugin.log"); }

private:
    TempFolder folder_;
    std::u16string logFolder_;
    UTK_LOG log_;
};

std::vector<InstanceKind> KindsWhere(bool (*keep)(const InstanceKind&))
{
    std::vector<InstanceKind> kept;
    for (const InstanceKind& kind : InstanceKinds()) {
        if (keep(kind))
            kept.push_back(kind);
    }
    return kept;
}

std::string KindName(const testing::TestParamInfo<InstanceKind>& info)
{
    return info.param.name;
}

// --- every instance kind ---------------------------------------------------

class EveryInstance : public testing::TestWithParam<InstanceKind> {};

TEST_P(EveryInstance, NullInstanceGivesInvalidHandle)
{
    const InstanceKind& kind = GetParam();
    ServiceLog log;
    if (kind.startup) {
        EXPECT_EQ(kind.startup(nullptr, log.Handle(), log.Folder()), 2);
    }
    if (kind.cleanup) {
        EXPECT_EQ(kind.cleanup(nullptr), 2);
    }
    EXPECT_EQ(kind.destroy(nullptr), 2);
}

// The service holds several at once (two cameras, four text lists).
TEST_P(EveryInstance, InstancesAreIndependent)
{
    const InstanceKind& kind = GetParam();
    void* first = kind.create();
    void* second = kind.create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(kind.destroy(first), 0);
    if (kind.cleanup) {
        EXPECT_EQ(kind.cleanup(second), kind.cleanupUnstarted);
    }
    EXPECT_EQ(kind.destroy(second), 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, EveryInstance, testing::ValuesIn(InstanceKinds()), KindName);

// --- instances with a clean-up ---------------------------------------------

class CleanableInstance : public testing::TestWithParam<InstanceKind> {};

TEST_P(CleanableInstance, CleanupBeforeAnyStartupGivesItsCodeEveryTime)
{
    const InstanceKind& kind = GetParam();
    void* instance = kind.create();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(kind.cleanup(instance), kind.cleanupUnstarted);
    EXPECT_EQ(kind.cleanup(instance), kind.cleanupUnstarted);
    EXPECT_EQ(kind.destroy(instance), 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, CleanableInstance,
                         testing::ValuesIn(KindsWhere([](const InstanceKind& k) { return k.cleanup != nullptr; })),
                         KindName);

// --- instances the service starts at ID_Initialize --------------------------

class StartableInstance : public testing::TestWithParam<InstanceKind> {
protected:
    void SetUp() override
    {
        instance_ = GetParam().create();
        ASSERT_NE(instance_, nullptr);
    }
    void TearDown() override
    {
        if (instance_) {
            EXPECT_EQ(GetParam().destroy(instance_), 0);
        }
    }

    ServiceLog log_;
    void* instance_ = nullptr;
};

TEST_P(StartableInstance, StartupTwiceIsRefusedAndCleanupAllowsAnotherStart)
{
    const InstanceKind& kind = GetParam();
    EXPECT_EQ(kind.startup(instance_, log_.Handle(), log_.Folder()), 0);
    EXPECT_EQ(kind.startup(instance_, log_.Handle(), log_.Folder()), kind.alreadyStarted);
    EXPECT_EQ(kind.cleanup(instance_), 0);
    EXPECT_EQ(kind.cleanup(instance_), 0);
    EXPECT_EQ(kind.startup(instance_, log_.Handle(), log_.Folder()), 0);
    EXPECT_EQ(kind.cleanup(instance_), 0);
}

TEST_P(StartableInstance, StartupWithoutLogFolderLeavesTheInstanceStartable)
{
    const InstanceKind& kind = GetParam();
    EXPECT_EQ(kind.startup(instance_, log_.Handle(), nullptr), kind.withoutFolder);
    if (kind.withoutFolder != 0) {
        EXPECT_EQ(kind.startup(instance_, log_.Handle(), log_.Folder()), 0);
    }
    EXPECT_EQ(kind.cleanup(instance_), 0);
}

// Delete cleans up first, so a started instance can go in one call.
TEST_P(StartableInstance, DeleteOfAStartedInstanceReturns)
{
    const InstanceKind& kind = GetParam();
    ASSERT_EQ(kind.startup(instance_, log_.Handle(), log_.Folder()), 0);
    EXPECT_EQ(kind.destroy(std::exchange(instance_, nullptr)), 0);
}

// The log is optional: a null handle prints nothing.
TEST_P(StartableInstance, StartsWithoutALog)
{
    const InstanceKind& kind = GetParam();
    EXPECT_EQ(kind.startup(instance_, nullptr, log_.Folder()), 0);
    EXPECT_EQ(kind.cleanup(instance_), 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, StartableInstance,
                         testing::ValuesIn(KindsWhere([](const InstanceKind& k) { return k.startup != nullptr; })),
                         KindName);

// --- the service's order ----------------------------------------------------

enum class Action { Create, Startup, Cleanup, Delete };

struct ServiceStep {
    Action action;
    const char* kind;
};

// ID_Initialize: every instance in the order of creation, then the starts.
const ServiceStep kInitialize[] = {
    {Action::Create, "PRX_MO"},   {Action::Create, "OCR"},      {Action::Create, "KAD"},
    {Action::Create, "REC"},      {Action::Create, "PIN"},      {Action::Create, "FCX"},
    {Action::Create, "PRX"},      {Action::Create, "PNX"},      {Action::Create, "TMB"},
    {Action::Create, "BCX"},      {Action::Create, "GFX_Text"}, {Action::Create, "GFX_Text"},
    {Action::Create, "GFX_Text"}, {Action::Create, "GFX_Text"}, {Action::Startup, "OCR"},
    {Action::Startup, "KAD"},     {Action::Startup, "PRX"},     {Action::Startup, "PIN"},
};

// ID_Deinitialize: the clean-ups, then every delete.
const ServiceStep kDeinitialize[] = {
    {Action::Cleanup, "BCX"},     {Action::Cleanup, "PIN"},     {Action::Cleanup, "OCR"},
    {Action::Cleanup, "KAD"},     {Action::Cleanup, "PRX"},     {Action::Delete, "BCX"},
    {Action::Delete, "TMB"},      {Action::Delete, "PRX_MO"},   {Action::Delete, "OCR"},
    {Action::Delete, "KAD"},      {Action::Delete, "PRX"},      {Action::Delete, "PIN"},
    {Action::Delete, "FCX"},      {Action::Delete, "REC"},      {Action::Delete, "PNX"},
    {Action::Delete, "GFX_Text"}, {Action::Delete, "GFX_Text"}, {Action::Delete, "GFX_Text"},
    {Action::Delete, "GFX_Text"},
};

// A failed ID_Initialize cleans up the libraries it may have started (some
// never were) and deletes everything.
const ServiceStep kUndoInitialize[] = {
    {Action::Cleanup, "OCR"},     {Action::Cleanup, "KAD"},     {Action::Cleanup, "PRX"},
    {Action::Delete, "BCX"},      {Action::Delete, "TMB"},      {Action::Delete, "PIN"},
    {Action::Delete, "REC"},      {Action::Delete, "PRX"},      {Action::Delete, "FCX"},
    {Action::Delete, "KAD"},      {Action::Delete, "PRX_MO"},   {Action::Delete, "OCR"},
    {Action::Delete, "PNX"},      {Action::Delete, "GFX_Text"}, {Action::Delete, "GFX_Text"},
    {Action::Delete, "GFX_Text"}, {Action::Delete, "GFX_Text"},
};

// The instances the service holds between ID_Initialize and
// ID_Deinitialize, by kind, oldest first.
class ServiceInstances {
public:
    explicit ServiceInstances(const ServiceLog& log) : log_(log) {}
    ~ServiceInstances()
    {
        for (auto& [name, handles] : handles_) {
            for (void* handle : handles)
                KindNamed(name).destroy(handle);
        }
    }

    int32_t Run(const ServiceStep& step)
    {
        const InstanceKind& kind = KindNamed(step.kind);
        std::deque<void*>& handles = handles_[step.kind];
        if (step.action == Action::Create) {
            handles.push_back(kind.create());
            return handles.back() != nullptr ? 0 : -1;
        }
        if (handles.empty())
            return -2;
        if (step.action == Action::Startup)
            return kind.startup(handles.front(), log_.Handle(), log_.Folder());
        if (step.action == Action::Cleanup)
            return kind.cleanup(handles.front());
        const int32_t result = kind.destroy(handles.front());
        handles.pop_front();
        return result;
    }

    template <size_t N>
    void RunAll(const ServiceStep (&steps)[N])
    {
        for (const ServiceStep& step : steps) {
            EXPECT_EQ(Run(step), 0) << step.kind << " step " << static_cast<int>(step.action);
        }
    }

    size_t Held() const
    {
        size_t held = 0;
        for (const auto& entry : handles_)
            held += entry.second.size();
        return held;
    }

private:
    const ServiceLog& log_;
    std::map<std::string, std::deque<void*>> handles_;
};

TEST(ServiceOrder, InitializeAndDeinitializeTwice)
{
    ServiceLog log;
    ServiceInstances instances(log);
    for (int round = 0; round < 2; ++round) {
        instances.RunAll(kInitialize);
        instances.RunAll(kDeinitialize);
        EXPECT_EQ(instances.Held(), 0u);
    }
    // Each round started LibKAD's worker and ended it again.
    EXPECT_EQ(EntriesWith(log.Entries(), "KAD::Worker() Start").size(), 2u);
    EXPECT_EQ(EntriesWith(log.Entries(), "KAD::Worker() End").size(), 2u);
}

TEST(ServiceOrder, FailedInitializeUndoesWhatItStarted)
{
    ServiceLog log;
    ServiceInstances instances(log);
    // Everything is created and OCR and KAD start; PRX then fails to, so
    // the undo meets one library that never started.
    for (const ServiceStep& step : kInitialize) {
        if (step.action == Action::Create) {
            ASSERT_EQ(instances.Run(step), 0) << step.kind;
        }
    }
    ASSERT_EQ(instances.Run({Action::Startup, "OCR"}), 0);
    ASSERT_EQ(instances.Run({Action::Startup, "KAD"}), 0);
    instances.RunAll(kUndoInitialize);
    EXPECT_EQ(instances.Held(), 0u);
    EXPECT_EQ(EntriesWith(log.Entries(), "KAD::Worker() End").size(), 1u);
}

// --- the library files -------------------------------------------------------

std::string BinFolder()
{
    const char* bin = std::getenv("VELM_BIN");
    return bin ? bin : "";
}

// Every name the dynamic symbol table of `file` defines, as nm reads it.
std::set<std::string> DefinedSymbols(const std::string& file)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    return names;
}

class LibraryFileTest : public testing::TestWithParam<LibraryFile> {
protected:
    std::string Path() const { return BinFolder() + "/" + GetParam().file; }
};

TEST_P(LibraryFileTest, ExportsEveryNameTheServiceBinds)
{
    ASSERT_FALSE(BinFolder().empty()) << "VELM_BIN names the build's bin folder";
    velm::platform::DynamicLibrary library;
    ASSERT_TRUE(library.Open(Path())) << library.LastError();
    for (const std::string& name : GetParam().exports) {
        EXPECT_NE(library.Symbol(name.c_str()), nullptr) << name;
    }
}

// Internals stay hidden, so two libraries built on the same shared code cannot
// bind each other's copies. (Instances of the standard library's templates
// and the sanitizers' type records are the compiler's to export.)
TEST_P(LibraryFileTest, ExportsNothingButItsPrefixedNames)
{
    ASSERT_FALSE(BinFolder().empty()) << "VELM_BIN names the build's bin folder";
    const std::set<std::string> symbols = DefinedSymbols(Path());
    ASSERT_FALSE(symbols.empty()) << "nm read nothing from " << Path();
    // Section bounds the linker itself defines are not the library's exports.
    const std::set<std::string> linkerNames = {"__bss_start", "_edata", "_end"};
    for (const std::string& name : symbols) {
        const bool cplusplus = name.rfind("_Z", 0) == 0;
        if (linkerNames.count(name) != 0) {
            continue;
        } else if (cplusplus) {
            // Nothing of our own namespace; templates of the standard library
            // instantiated for our types are the compiler's to export.
            EXPECT_NE(name.rfind("_ZN4velm", 0), 0u) << name;
            EXPECT_NE(name.rfind("_ZNK4velm", 0), 0u) << name;
        } else {
            const auto& prefixes = GetParam().prefixes;
            EXPECT_TRUE(std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
                return name.rfind(prefix, 0) == 0;
            })) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryFileTest, testing::ValuesIn(LibraryFiles()),
                         [](const testing::TestParamInfo<LibraryFile>& info) {
                             return info.param.file.substr(3, info.param.file.size() - 6);
                         });

}  // namespace
