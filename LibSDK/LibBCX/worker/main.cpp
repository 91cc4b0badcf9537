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

#include "BarcodeScan.h"
#include "WorkerLink.h"
#include "common/LibIMK.h"
#include "common/LibUTK.h"
#include "common/UtkText.h"
#include "platform/SeqPacket.h"

namespace velm::bcx {
namespace {

// The decoded image of the last request, kept for repeats.
struct Image {
    int32_t width = 0, height = 0;
    void *dib = nullptr; // 24-bit BGR, rows padded to 4 bytes (UTK_Alloc)
    ~Image() { UTK_Free(dib); }
};

enum class Got { kRequest, kClosed, kBroken };

Got ReceiveRequest(int fd, link::ReadRequest *request, std::vector<uint8_t> *bytes)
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

int32_t Decode(void *imk, const std::vector<uint8_t> &bytes, Image *image)
{
    UTK_Free(image->dib);
    image->dib = nullptr;
    int32_t format = 0, bits = 0, dpi = 0;
    const int32_t result = IMK_STREAM_To_DIB(imk, bytes.data(), static_cast<uint32_t>(bytes.size()), &format,
                                             &image->width, &image->height, &bits, &dpi, &image->dib);
    if (result == IMK_OK)
        return BCX_OK;
    return result == IMK_ERROR_OUT_OF_MEMORY ? BCX_ERROR_OUT_OF_MEMORY : BCX_ERROR_IMAGE_DECODE;
}

bcx_result Record(const Code &code)
{
    bcx_result record{};
    record.type = code.type;
    const std::u16string text = Utf16Of(code.text);
    const size_t units = std::min(text.size(), static_cast<size_t>(BCX_TEXT_UNITS - 1));
    std::memcpy(record.text, text.data(), units * sizeof(char16_t));
    return record;
}

bool Answer(int fd, int32_t error, const std::vector<Code> &codes)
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

int32_t ReadImage(const Image &image, const link::ReadRequest &request, std::vector<Code> *codes)
{
    if (image.dib == nullptr)
        return BCX_ERROR_IMAGE_DECODE;
    const int stride = (image.width * 3 + 3) & ~3;
    GreyImage region;
    const int32_t error = CutRegion(static_cast<const uint8_t *>(image.dib), image.width, image.height, stride,
                                    request.left, request.top, request.right, request.bottom, &region);
    if (error == BCX_OK)
        *codes = ReadCodes(region);
    return error;
}

// Serves readings until the library closes the connection: 0, or 1 when
// the connection broke.
int Serve(int fd, UTK_LOG log)
{
    void *imk = IMK_Create();
    Image image;
    link::ReadRequest request{};
    std::vector<uint8_t> bytes;
    for (;;) {
        const Got got = ReceiveRequest(fd, &request, &bytes);
        if (got != Got::kRequest) {
            IMK_Delete(imk);
            return got == Got::kClosed ? 0 : 1;
        }
        int32_t error = BCX_OK;
        if ((request.flags & link::kRepeat) == 0)
            error = Decode(imk, bytes, &image);
        std::vector<Code> codes;
        if (error == BCX_OK)
            error = ReadImage(image, request, &codes);
        if (error != BCX_OK)
            UTK_Log_Print(log, u"BRP::Recognition() error: %d", error);
        if (!Answer(fd, error, codes)) {
            IMK_Delete(imk);
            return 1;
        }
    }
}

} // namespace
} // namespace velm::bcx

int main(int argc, char **argv)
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
