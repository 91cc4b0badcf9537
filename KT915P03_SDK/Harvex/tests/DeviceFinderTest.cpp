// Finding the reader among HID devices in a sysfs tree laid out as the
// kernel lays it out, written here by hand.
#include "transport/DeviceFinder.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velm::harvex {

using platform::test::TempFolder;
using platform::test::WriteWholeFile;

namespace {
// Generic desktop keyboard, and a vendor-defined page of 32-byte reports.
const std::string kKeyboardDescriptor("\x05\x01\x09\x06\xA1\x01\x05\x07\x19\xE0\x29\xE7\xC0", 13);
const std::string kMouseDescriptor("\x05\x01\x09\x02\xA1\x01\x09\x01\xA1\x00\xC0\xC0", 12);
const std::string kVendorDescriptor("\x06\x00\xFF\x09\x01\xA1\x01\x15\x00\x26\xFF\x00\x75\x08\x95\x20\x81\x02\xC0", 19);

// Creates each folder along the path in turn, the way mkdir -p does; failures such as a folder
// that already exists are ignored.
void MakeFolders(const std::string& path)
{
    std::string at;
    // Starting at 1 skips the leading '/', which would otherwise give an empty prefix.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

void AddHidraw(const std::string& root, int number, const std::string& hidId, const std::string& descriptor)
{
    std::string device = root + "/sys/class/hidraw/hidraw" + std::to_string(number) + "/device";
    MakeFolders(device);
    WriteWholeFile(device + "/uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=Some device\n");
    // An empty descriptor leaves report_descriptor absent, which stands for a device whose
    // descriptor cannot be read.
    if (!descriptor.empty())
        WriteWholeFile(device + "/report_descriptor", descriptor);
}

void AddEvent(const std::string& root, int number, const std::string& product)
{
    std::string device = root + "/sys/class/input/event" + std::to_string(number) + "/device";
    MakeFolders(device);
    WriteWholeFile(device + "/uevent", "PRODUCT=" + product + "\nNAME=\"Some keyboard\"\nEV=120013\n");
}
}  // namespace

TEST(DeviceFinder, ReadsTheIdsOfHidAndInputDevices)
{
    UsbIds ids;
    // HID_ID holds the bus, vendor and product as colon-separated hex fields.
    ASSERT_TRUE(ParseHidId("DRIVER=hid-generic\nHID_ID=0003:0000000C:0000261A\nHID_NAME=x\n", &ids));
    EXPECT_EQ(ids.bus, 3u);
    EXPECT_EQ(ids.vendor, 0x000Cu);
    EXPECT_EQ(ids.product, 0x261Au);
    EXPECT_TRUE(IsReaderIds(ids));
    // PRODUCT in an input uevent is slash-separated hex without padding, and here the vendor and
    // product are swapped.
    ASSERT_TRUE(ParseInputProduct("PRODUCT=3/261a/c/110\n", &ids));
    EXPECT_TRUE(IsReaderIds(ids)) << "the ids either way round";

    // Refused: a missing or empty product field, a non-hex digit, a vendor field longer than 8
    // digits, a key that only ends in HID_ID, and empty text.
    const char* malformed[] = {"HID_ID=0003:0000000C\n",         "HID_ID=0003:0000000C:\n",
                               "HID_ID=0003:0000000X:0000261A",  "HID_ID=0003:000000000C:0000261A",
                               "XHID_ID=0003:0000000C:0000261A", ""};
    for (const char* text : malformed)
        EXPECT_FALSE(ParseHidId(text, &ids)) << text;
    EXPECT_FALSE(IsReaderIds({5, 0x000C, 0x261A})) << "the same ids over Bluetooth are another device";
    EXPECT_FALSE(IsReaderIds({3, 0x046D, 0xC52B}));
    // Using the same number as both vendor and product is not the reader, whichever way round.
    EXPECT_FALSE(IsReaderIds({3, 0x000C, 0x000C}));
}

TEST(DeviceFinder, TellsKeyboardsAndPointersFromOtherInterfaces)
{
    auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    EXPECT_TRUE(IsInputCollection(bytes(kKeyboardDescriptor), kKeyboardDescriptor.size()));
    EXPECT_TRUE(IsInputCollection(bytes(kMouseDescriptor), kMouseDescriptor.size()));
    EXPECT_FALSE(IsInputCollection(bytes(kVendorDescriptor), kVendorDescriptor.size()));
    EXPECT_FALSE(IsInputCollection(nullptr, 0));
    // Cut to 3 bytes, the descriptor ends before its collection item, so it does not count as
    // input.
    EXPECT_FALSE(IsInputCollection(bytes(kKeyboardDescriptor), 3)) << "cut before its collection";
    const std::string usageWithPage("\x0B\x06\x00\x01\x00\xA1\x01", 7);  // a 4-byte usage naming its page
    // A 4-byte usage that names its own page counts the same as a separate page followed by a
    // short usage.
    EXPECT_TRUE(IsInputCollection(bytes(usageWithPage), usageWithPage.size()));
}

TEST(DeviceFinder, FindsOnlyTheReadersCommandInterfacesInNumberOrder)
{
    TempFolder root;
    AddHidraw(root.Path(), 0, "0003:0000046D:0000C31C", kKeyboardDescriptor);  // a desk keyboard
    AddHidraw(root.Path(), 1, "0003:0000000C:0000261A", kKeyboardDescriptor);  // the reader's keyboard
    AddHidraw(root.Path(), 2, "0003:0000000C:0000261A", kVendorDescriptor);    // the reader
    AddHidraw(root.Path(), 3, "0005:0000000C:0000261A", kVendorDescriptor);    // Bluetooth, not USB
    AddHidraw(root.Path(), 10, "0003:0000261A:0000000C", kVendorDescriptor);   // ids the other way round
    AddHidraw(root.Path(), 4, "0003:00000463:0000FFFF", kVendorDescriptor);    // a UPS
    AddHidraw(root.Path(), 5, "0003:0000000C:0000261A", "");                   // no descriptor to read
    mkdir((root / "sys/class/hidraw/hidrawX").c_str(), 0755);

    // hidraw1 is dropped as the reader's keyboard, 3 for its bus, and 0 and 4 for their ids;
    // hidraw5 stays even though its descriptor cannot be read, and 10 comes after 5 because the
    // order is by number, not by text; hidrawX is passed over.
    std::vector<std::string> expected = {root / "dev/hidraw2", root / "dev/hidraw5", root / "dev/hidraw10"};
    EXPECT_EQ(FindReaders(root.Path()), expected);
    // A root with no sys tree gives an empty list, not an error.
    EXPECT_TRUE(FindReaders(root / "elsewhere").empty());
}

TEST(DeviceFinder, TenReadersAtMost)
{
    TempFolder root;
    for (int n = 0; n < 11; ++n)
        AddHidraw(root.Path(), n, "0003:0000000C:0000261A", kVendorDescriptor);
    std::vector<std::string> found = FindReaders(root.Path());
    // Of 11 readers only the 10 lowest-numbered are returned, up to hidraw9.
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found.back(), root / "dev/hidraw9");
}

TEST(DeviceFinder, FindsTheReadersKeyboardsOnly)
{
    TempFolder root;
    AddEvent(root.Path(), 0, "3/46d/c31c/111");  // the desk keyboard
    AddEvent(root.Path(), 4, "3/c/261a/110");    // the reader's
    AddEvent(root.Path(), 7, "11/1/1/ab41");     // a laptop keyboard
    std::vector<std::string> expected = {root / "dev/input/event4"};
    // Only the event device with the reader's ids is returned, as its node under dev/input.
    EXPECT_EQ(FindReaderKeyboards(root.Path()), expected);
}

}  // namespace velm::harvex
