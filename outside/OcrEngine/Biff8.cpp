// The XLS export: a BIFF8 workbook in a compound file, written by hand.
#include "Writers.h"

namespace velm::ocr_engine {

int32_t WriteXls(const std::string&, const std::vector<RecognisedPage>&, const ExportParams&)
{
    return kNotImplemented;
}

}  // namespace velm::ocr_engine
