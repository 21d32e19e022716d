// libFuzzer target for the text conversions: base64, hex and the GBK, Big5 and UTF-8 conversions.
// The first byte of the input chooses the operation and the output size; the rest is the text. Every buffer is a
// heap buffer of exactly its size, so that AddressSanitizer sees any access beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/TextCodec.h"

namespace {

std::unique_ptr<char[]> Copy(const uint8_t* data, size_t size, bool terminate) {
    std::unique_ptr<char[]> copy(new char[size + (terminate ? 1 : 0)]);
    if (size) memcpy(copy.get(), data, size);
    if (terminate) copy[size] = '\0';
    return copy;
}

void Check(bool condition) {
    if (!condition) abort();
}

// A converted text must end within its buffer.
void CheckTerminated(const char* out, unsigned size) { Check(memchr(out, 0, size) != nullptr); }

// One conversion of the text, chosen by which; GBK output goes back to UTF-8 as well.
void ConvertText(const char* text, unsigned which, unsigned outSize) {
    std::unique_ptr<char[]> out(new char[outSize]);
    switch (which) {
    case 0: {
        Utf8ToGbk(text, out.get(), outSize);
        CheckTerminated(out.get(), outSize);
        std::unique_ptr<char[]> back(new char[kTextConvBufferSize]);
        GbkToUtf8(out.get(), back.get(), kTextConvBufferSize, 0);
        CheckTerminated(back.get(), kTextConvBufferSize);
        return;
    }
    case 1:
    case 2:
        GbkToUtf8(text, out.get(), outSize, which == 2);
        break;
    case 3:
        Utf8ToBig5(text, out.get(), outSize);
        break;
    default:
        Big5ToUtf8(text, out.get(), outSize, which == 5);
        break;
    }
    CheckTerminated(out.get(), outSize);
}

void Base64(const uint8_t* data, size_t size, int outSize) {
    std::unique_ptr<char[]> text = Copy(data, size, false);
    std::unique_ptr<char[]> out(new char[outSize > 0 ? outSize : 1]);
    const int n = Base64Decode(text.get(), out.get(), static_cast<int>(size), outSize);
    Check(n >= -1 && n <= outSize);

    // Encoding and decoding again gives the bytes back.
    const int encodedSize = Base64Length(static_cast<int>(size), 1) + 1;
    std::unique_ptr<char[]> encoded(new char[encodedSize]);
    Check(Base64Encode(data, encoded.get(), static_cast<int>(size), encodedSize) == encodedSize - 1);
    std::unique_ptr<char[]> decoded(new char[size + 1]);
    Check(Base64Decode(encoded.get(), decoded.get(), encodedSize - 1, static_cast<int>(size) + 1) ==
          static_cast<int>(size));
    Check(size == 0 || memcmp(decoded.get(), data, size) == 0);
}

void Hex(const uint8_t* data, size_t size, unsigned outSize) {
    std::unique_ptr<char[]> text = Copy(data, size, false);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[outSize > 0 ? outSize : 1]);
    HexToBytes(text.get(), static_cast<unsigned>(size), bytes.get(), outSize);

    std::unique_ptr<char[]> hex(new char[outSize > 0 ? outSize : 1]);
    Check(BytesToHex(data, static_cast<unsigned>(size), hex.get(), outSize) == (outSize ? 0 : -1));
    if (outSize == 0) return;
    const unsigned written = static_cast<unsigned>(strlen(hex.get()));
    std::unique_ptr<unsigned char[]> back(new unsigned char[written / 2 + 1]);
    Check(HexToBytes(hex.get(), written, back.get(), written / 2 + 1) == 0);
    Check(written == 0 || memcmp(back.get(), data, written / 2) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned choice = data[0];
    ++data;
    --size;
    std::unique_ptr<char[]> text = Copy(data, size, true);
    // The low three bits choose the operation, the rest the output size.
    const unsigned outSize = choice >> 3;
    switch (choice & 7) {
    case 6:
        Base64(data, size, static_cast<int>(outSize));
        break;
    case 7:
        Hex(data, size, outSize);
        Crc32Update(0, data, static_cast<int>(size));
        break;
    default:
        ConvertText(text.get(), choice & 7, outSize == 0 ? kTextConvBufferSize : outSize);
        break;
    }
    return 0;
}
