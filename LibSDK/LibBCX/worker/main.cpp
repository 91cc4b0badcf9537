// VelmBarcode: LibBCX's barcode worker. Started by the library with the
// path of its socket and of this program's log; connects, then answers one
// reading after another until the library closes the connection.
//
// Everything that reads outside bytes (the image decoder, ZXing) runs here,
// so that an image that breaks them ends this process only.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Reading.h"
#include "WorkerLink.h"
#include "common/LibUTK.h"
#include "common/UtkText.h"
#include "platform/SeqPacket.h"

namespace velm::bcx {
namespace {

enum class Got { kRequest, kClosed, kBroken };

Got ReceiveRequest(int fd, link::ReadRequest* request, std::vector<uint8_t>* bytes)
{
    size_t size = 0;
    const platform::PacketResult result = platform::ReceivePacket(fd, request, sizeof *request, &size, -1);
    if (result == platform::PacketResult::kClosed)
        return Got::kClosed;
    if (result != platform::PacketResult::kPacket || size != sizeof *request || request->magic != link::kRequestMagic ||
        request->length > link::kMaxImageBytes)
        return Got::kBroken;
    bytes->resize(request->length);
    for (size_t done = 0; done < bytes->size(); done += size) {
        if (platform::ReceivePacket(fd, bytes->data() + done, bytes->size() - done, &size, -1) !=
                platform::PacketResult::kPacket ||
            size == 0)
            return Got::kBroken;
    }
    return Got::kRequest;
}

bcx_result Record(const Code& code)
{
    bcx_result record{};
    record.type = code.type;
    const std::u16string text = Utf16Of(code.text);
    const size_t units = std::min(text.size(), static_cast<size_t>(BCX_TEXT_UNITS - 1));
    std::memcpy(record.text, text.data(), units * sizeof(char16_t));
    return record;
}

bool Answer(int fd, int32_t error, const std::vector<Code>& codes)
{
    link::ReadAnswer answer{};
    answer.magic = link::kAnswerMagic;
    answer.error = error;
    answer.count = static_cast<uint32_t>(std::min<size_t>(codes.size(), link::kMaxResults));
    if (!platform::SendPacket(fd, &answer, sizeof answer))
        return false;
    for (uint32_t i = 0; i < answer.count; ++i) {
        const bcx_result record = Record(codes[i]);
        if (!platform::SendPacket(fd, &record, sizeof record))
            return false;
    }
    return true;
}

// Serves readings until the library closes the connection: 0, or 1 when
// the connection broke.
int Serve(int fd, UTK_LOG log)
{
    Reading reading;
    link::ReadRequest request{};
    std::vector<uint8_t> bytes;
    std::vector<Code> codes;
    for (;;) {
        const Got got = ReceiveRequest(fd, &request, &bytes);
        if (got != Got::kRequest)
            return got == Got::kClosed ? 0 : 1;
        const int32_t error = reading.Run(request, bytes, &codes);
        if (error != BCX_OK)
            UTK_Log_Print(log, u"BRP::Recognition() error: %d", error);
        if (!Answer(fd, error, codes))
            return 1;
    }
}

}  // namespace
}  // namespace velm::bcx

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SOCKET [LOGFILE]\n", argv[0]);
        return 2;
    }
    // An image that breaks the decoder ends this process; it leaves no
    // core file with the image in it behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    UTK_LOG log = nullptr;
    if (argc > 2 && argv[2][0] != 0)
        log = UTK_Log_Create(velm::Utf16Of(argv[2]).c_str());
    std::string reason;
    const int fd = velm::platform::SeqPacketConnect(argv[1], &reason);
    if (fd < 0) {
        UTK_Log_Print(log, u"BRP::ConnectNamedPipe() error: %hs", reason.c_str());
        UTK_Log_Delete(log);
        return 1;
    }
    // Only a server of this user may hand this process images.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        UTK_Log_Print(log, u"BRP::ConnectNamedPipe() error: the socket belongs to another user");
        UTK_Log_Delete(log);
        return 1;
    }
    const int code = velm::bcx::Serve(fd, log);
    close(fd);
    UTK_Log_Delete(log);
    return code;
}
