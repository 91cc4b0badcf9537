// The engine's language names and the Tesseract languages behind them.
#ifndef VELM_OUTSIDE_OCRENGINE_LANGUAGES_H
#define VELM_OUTSIDE_OCRENGINE_LANGUAGES_H

#include <string>

namespace velm::ocr_engine {

// "ChinesePRC,English" gives "chi_sim+eng". Empty when a name is unknown,
// or when the Tesseract data of one is not installed in dataPath.
std::string TesseractLanguages(const std::string& names, const std::string& dataPath);

// The folder of Tesseract's language data: $TESSDATA_PREFIX, else Debian's.
std::string TessDataPath();

}  // namespace velm::ocr_engine

#endif  // VELM_OUTSIDE_OCRENGINE_LANGUAGES_H
