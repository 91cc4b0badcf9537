// Temporary folders and whole-file access for the LibUTK tests.
#ifndef VELM_LIBSDK_LIBUTK_TESTS_UTKTESTSUPPORT_H
#define VELM_LIBSDK_LIBUTK_TESTS_UTKTESTSUPPORT_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velm::utk::test {

// A fresh directory under the system temporary directory, removed with
// everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "libutk-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Widens ASCII text (the temporary paths) to UTF-16.
inline std::u16string Ascii16(const std::string& ascii)
{
    std::u16string out;
    for (char c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80)
            throw std::invalid_argument("not ASCII: " + ascii);
        out += static_cast<char16_t>(c);
    }
    return out;
}

}  // namespace velm::utk::test

#endif  // VELM_LIBSDK_LIBUTK_TESTS_UTKTESTSUPPORT_H
