// kt_single_card_reader: the kt single ID card reader through its vendor's
// driver CommonInterface, which writes the card as one UTF-16 text of ":"-
// separated fields behind the certificate letter. It reads resident ID
// cards and residence permits, and tells which one lies there.
#include "Backends.h"

#include "DriverFiles.h"
#include "DriverText.h"
#include "Errors.h"
#include "common/LogSafe.h"

#include <memory>
#include <string>

namespace velm::kad {
namespace {

// CommonInterface's functions, in the order they are resolved (all required).
struct KtSingleDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    DriverFunction<int32_t(const char*, const char*, const char*)> OpenDevice{*this, "OpenDevice"};
    DriverFunction<int32_t()> CloseDevice{*this, "CloseDevice"};
    DriverFunction<int32_t(char*)> TerminalGetModel{*this, "TerminalGetModel"};
    DriverFunction<int32_t(char16_t*)> IdReadCard{*this, "IdReadCard"};
};

constexpr char16_t kBackend[] = u"kt_single_card_reader";
constexpr size_t kModelRoom = 128;
constexpr size_t kTextBytes = kKtSingleTextUnits * sizeof(char16_t);

struct UtkFree {
    void operator()(void* block) const { UTK_Free(block); }
};
using CardText = std::unique_ptr<char16_t, UtkFree>;

// The reader's model, 8-bit text widened unit by unit, into the log.
void LogModel(KtSingleDriver& driver, UTK_LOG log)
{
    char model[kModelRoom] = {};
    driver.TerminalGetModel(model);
    const std::string_view text = BoundedText(model, kModelRoom - 1);
    std::u16string wide;
    for (const char byte : text)
        wide.push_back(static_cast<unsigned char>(byte));
    UTK_Log_Print(log, u"KAD::kt_single_card_reader, Device Model: %s", LogSafe(wide).c_str());
}

// Opens the reader, has it write the card text and closes it again; the
// driver is released before the text is read.
int32_t ReadCardText(const ReadContext& context, CardText& text)
{
    KtSingleDriver driver(context, kBackend, drivers::kKtSingle);
    const int32_t opened = driver.OpenDevice("USB", "176F6124", "");
    if (opened <= 0) {
        driver.Log(u"OpenDevice() error: %d", opened);
        return KAD_ERROR_OPEN_READER;
    }
    LogModel(driver, context.log);
    text.reset(static_cast<char16_t*>(UTK_Alloc(kTextBytes)));
    if (!text) {
        driver.CloseDevice();
        driver.Log(u"UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(kTextBytes));
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    const int32_t result = driver.IdReadCard(text.get());
    driver.CloseDevice();
    if (result != 0) {
        text.reset();
        driver.Log(u"IdReadCard() error: %d", result);
        return KAD_ERROR_READ_CARD;
    }
    return KAD_OK;
}

// 1 for "A", 3 for "J", 0 for any other letter.
int32_t CardTypeOf(char16_t letter)
{
    return letter == u'A' ? KAD_CARD_ID : letter == u'J' ? KAD_CARD_PERMIT : 0;
}

}  // namespace

int32_t KtSingleCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo)
{
    CardText buffer;
    const int32_t result = ReadCardText(context, buffer);
    if (result != KAD_OK)
        return result;
    // The driver need not end its text: it ends at the end of the buffer.
    const KtSingleText text = ParseKtSingleText(BoundedText(buffer.get(), kKtSingleTextUnits));
    const int32_t found = CardTypeOf(text.letter);
    // Detecting, a card that is neither is no card this reader reads.
    if (found == 0 || (cardType != KAD_CARD_DETECT && found != cardType)) {
        UTK_Log_Print(context.log, u"KAD::kt_single_card_reader::IdReadCard() certificate: %s, card type asked: %d",
                      LogSafe(std::u16string_view(&text.letter, text.letter != u'\0' ? 1 : 0)).c_str(), cardType);
        return KAD_ERROR_CARD_MISMATCH;
    }
    cardType = found;
    if (found == KAD_CARD_PERMIT) {
        FillKtSinglePermit(text, records.permit);
        return KAD_OK;
    }
    FillKtSingleIdCard(text, records.id);
    if (!PhotoFromUnits(text.Field(14), photo)) {
        UTK_Log_Print(context.log, u"KAD::kt_single_card_reader::UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(text.Field(14).size()));
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    return KAD_OK;
}

}  // namespace velm::kad
