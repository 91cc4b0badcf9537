/*
 * Turns a comma-separated list of the engine's language names into Tesseract's "+"-joined codes.
 * Each name is trimmed, looked up case-insensitively, and checked for a readable .traineddata file
 * in the data folder, and repeated codes are dropped.
 */
#include "Languages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velm::ocr_engine {
namespace {

const struct {
    const char* name;
    const char* tesseract;
} kLanguages[] = {
    {"ChinesePRC", "chi_sim"}, {"ChineseTaiwan", "chi_tra"},
    {"English", "eng"},        {"Japanese", "jpn"},
    {"Korean", "kor"},         {"German", "deu"},
    {"French", "fra"},         {"Russian", "rus"},
    {"Spanish", "spa"},        {"Italian", "ita"},
    {"Portuguese", "por"},     {"Dutch", "nld"},
    {"Digits", "eng"},
};

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* TesseractName(const std::string& name)
{
    for (const auto& language : kLanguages)
        if (strcasecmp(language.name, name.c_str()) == 0)
            return language.tesseract;
    return nullptr;
}

}  // namespace

std::string TessDataPath()
{
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // An unset or empty TESSDATA_PREFIX both fall back to the fixed folder.
    return prefix != nullptr && *prefix != 0 ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
}

std::string TesseractLanguages(const std::string& names, const std::string& dataPath)
{
    std::string result;
    size_t start = 0;
    // The "<=" lets the name after the last comma be read; start then moves past the end. Empty
    // pieces, as in "English,,", are skipped.
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = Trimmed(names.substr(start, end - start));
        start = end + 1;
        if (name.empty())
            continue;
        const char* tesseract = TesseractName(name);
        if (tesseract == nullptr)
            return {};
        // One name whose data file is missing empties the whole result, just as an unknown name
        // does.
        if (access((dataPath + "/" + tesseract + ".traineddata").c_str(), R_OK) != 0)
            return {};
        // Wrapping both sides in "+" matches whole codes only, so "Digits,English" both map to
        // "eng" and give just "eng".
        if (("+" + result + "+").find(std::string("+") + tesseract + "+") != std::string::npos)
            continue;
        result += (result.empty() ? "" : "+") + std::string(tesseract);
    }
    return result;
}

}  // namespace velm::ocr_engine
