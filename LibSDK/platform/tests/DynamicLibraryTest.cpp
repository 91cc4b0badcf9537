/*
 * Exercises DynamicLibrary against the system math library and against paths that cannot load. It
 * covers opening, typed and untyped symbol lookup, and the LastError text after each call. It also
 * checks that moving or closing leaves an object without a handle. Each failure must leave error
 * text naming the cause or the path, and a later success empties it.
 */
#include "platform/DynamicLibrary.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace velm::platform {

using test::TempFolder;

namespace {
using Cosine = double (*)(double);
}

TEST(DynamicLibrary, OpensASystemLibraryAndCallsIntoIt)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Open("libm.so.6")) << library.LastError();
    EXPECT_TRUE(library.IsOpen());
    EXPECT_TRUE(library.LastError().empty());
    Cosine cosine = library.Function<Cosine>("cos");
    ASSERT_NE(cosine, nullptr) << library.LastError();
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(DynamicLibrary, FailedOpensReportTheLoaderText)
{
    TempFolder folder;
    test::WriteWholeFile(folder / "notes.so", "this is not an ELF file\n");
    struct Case {
        std::string path;
        const char* expectedText;
    };
    // Four failures: a missing file, a file that is no shared object, a folder, and a bare name
    // the loader must search for. Each expects a piece of the loader's text.
    const Case cases[] = {
        {folder / "missing.so", "No such file"},
        {folder / "notes.so", "notes.so"},
        {folder.Path(), folder.Path().c_str()},
        {"libvelm-nonexistent.so.9", "libvelm-nonexistent.so.9"},
    };
    for (const Case& c : cases) {
        DynamicLibrary library;
        EXPECT_FALSE(library.Open(c.path)) << c.path;
        EXPECT_FALSE(library.IsOpen()) << c.path;
        EXPECT_NE(library.LastError().find(c.expectedText), std::string::npos)
            << c.path << " gave: " << library.LastError();
    }
}

TEST(DynamicLibrary, MissingSymbolIsNullWithAReason)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Open("libm.so.6"));
    EXPECT_EQ(library.Symbol("velm_no_such_function"), nullptr);
    EXPECT_NE(library.LastError().find("velm_no_such_function"), std::string::npos) << library.LastError();
    // A null name also returns null and still leaves a reason.
    EXPECT_EQ(library.Symbol(nullptr), nullptr);
    EXPECT_FALSE(library.LastError().empty());
    // A later success clears the reason.
    EXPECT_NE(library.Symbol("sin"), nullptr);
    EXPECT_TRUE(library.LastError().empty());
}

TEST(DynamicLibrary, ClosedOrMovedFromLibraryGivesNoSymbols)
{
    DynamicLibrary library;
    // A library never opened has no handle, so lookup fails with a reason set.
    EXPECT_EQ(library.Symbol("cos"), nullptr);
    EXPECT_FALSE(library.LastError().empty());

    ASSERT_TRUE(library.Open("libm.so.6"));
    DynamicLibrary moved(std::move(library));
    // The move constructor leaves the source closed; only the destination still resolves symbols.
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.Symbol("cos"), nullptr);
    ASSERT_TRUE(moved.IsOpen());
    EXPECT_NE(moved.Symbol("cos"), nullptr);

    DynamicLibrary assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_NE(assigned.Symbol("cos"), nullptr);
    assigned.Close();
    EXPECT_FALSE(assigned.IsOpen());
    EXPECT_EQ(assigned.Symbol("cos"), nullptr);
}

}  // namespace velm::platform
