/*
 * Tests LoadTrustedSettings, which reads a settings file only when its owner is the expected user
 * and neither the file nor its folder can be written by the group or by others. SettingsFolder
 * builds a setup that passes, and each refusal case loosens one mode or names another owner. A
 * refusal gives an error text and leaves the Settings without the file's keys.
 */
#include "platform/TrustedSettings.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;

namespace {
// A folder and a settings file in it, both of this user and writable by
// this user only; each case then loosens one of them.
struct SettingsFolder {
    TempFolder temp;
    std::string folder = temp / "etc";
    std::string file = folder + "/VelmPlugin.conf";
    SettingsFolder()
    {
        // chmod after mkdir sets the mode exactly, since the umask can reduce the mode that mkdir
        // applies.
        mkdir(folder.c_str(), 0755);
        chmod(folder.c_str(), 0755);
        test::WriteWholeFile(file, "hid_frame_log = all\n");
        // Likewise, the file gets exactly 0644 whatever the umask is.
        chmod(file.c_str(), 0644);
    }
};
}  // namespace

TEST(TrustedSettings, ReadsAFileOnlyItsOwnerCanChange)
{
    SettingsFolder place;
    Settings settings;
    std::string error;
    // The effective user is given as the expected owner, and it owns the file this process wrote.
    ASSERT_TRUE(LoadTrustedSettings(place.file, &settings, &error, geteuid())) << error;
    EXPECT_EQ(settings.Get("hid_frame_log", ""), "all");
}

TEST(TrustedSettings, RefusesWhatOthersCouldHaveWritten)
{
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool foreignOwner;
    };
    const Case cases[] = {
        {"file writable by the group", 0755, 0664, false}, {"file writable by anyone", 0755, 0646, false},
        {"folder writable by anyone", 0777, 0644, false},  {"folder writable by the group", 0775, 0644, false},
        {"file of another owner", 0755, 0644, true},
    };
    for (const Case& c : cases) {
        SettingsFolder place;
        chmod(place.folder.c_str(), c.folderMode);
        chmod(place.file.c_str(), c.fileMode);
        Settings settings;
        std::string error;
        // geteuid() + 1 names an owner that the file does not have.
        uid_t owner = c.foreignOwner ? geteuid() + 1 : geteuid();
        EXPECT_FALSE(LoadTrustedSettings(place.file, &settings, &error, owner)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(settings.Has("hid_frame_log")) << c.what;
    }
}

TEST(TrustedSettings, AMissingOrMalformedFileGivesNothing)
{
    SettingsFolder place;
    Settings settings;
    std::string error;
    // A missing file fails with an error that names it.
    EXPECT_FALSE(LoadTrustedSettings(place.folder + "/absent.conf", &settings, &error, geteuid()));
    EXPECT_NE(error.find("absent.conf"), std::string::npos) << error;

    test::WriteWholeFile(place.file, "hid_frame_log = all\nno equals sign here\n");
    // The malformed second line fails the load, and the key from the first line is not kept
    // either.
    EXPECT_FALSE(LoadTrustedSettings(place.file, &settings, &error, geteuid()));
    EXPECT_FALSE(settings.Has("hid_frame_log"));
}

}  // namespace velm::platform
