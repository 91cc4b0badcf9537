// Reading the resident ID card through the reader's security module.
#ifndef VELM_TANDRIX_CARDS_IDCARDREADER_H
#define VELM_TANDRIX_CARDS_IDCARDREADER_H

#include "cards/IdCardStore.h"
#include "cards/PhotoStep.h"
#include "support/DiagnosticLog.h"
#include "transport/PortRecord.h"

#include <cstdint>

namespace velm::tandrix {

// Flags of MultiReader_ReadIdCard: which files to write after a read.
enum IdCardFileFlag : int32_t {
    kWriteTextFile = 1,         // "wz.txt"
    kWriteCodedPhotoFile = 2,   // "xp.wlt"
    kWriteBmpFile = 4,          // "zp.bmp"
    kWriteFingerprintFile = 8,  // "fp.dat"
};

class IdCardReader {
public:
    IdCardReader(PortRecord& port, IdCardStore& store, PhotoDecoderModule& decoder, const DiagnosticLog& log)
        : port_(port), store_(store), decoder_(decoder), log_(log)
    {
    }

    // 144, 1 (port not open), 3 (not sent, or an answer of another size or
    // with wrong length fields), 128 (the reader's failure answer).
    int32_t Read(int32_t fileFlags);

private:
    int32_t ReceiveAnswer();
    void WriteFiles(int32_t fileFlags) const;

    PortRecord& port_;
    IdCardStore& store_;
    PhotoDecoderModule& decoder_;
    const DiagnosticLog& log_;
};

// "wz.txt": one line per field, CR LF after each, the dates as "from-until".
std::string IdCardTextFile(const IdCardText& text);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_IDCARDREADER_H
