// A fresh folder for one test, removed with everything in it afterwards.
#ifndef VELM_LIBSDK_PLATFORM_TESTS_TEMPFOLDER_H
#define VELM_LIBSDK_PLATFORM_TESTS_TEMPFOLDER_H

#include <string>

namespace velm::platform::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace velm::platform::test

#endif  // VELM_LIBSDK_PLATFORM_TESTS_TEMPFOLDER_H
