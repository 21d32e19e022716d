/*
 * Makes and checks login tokens. Both directions build their plain text with BuildPlainText, so
 * separator and cut agree: MakeLoginToken encrypts it under a key derived by SHA-1, while
 * CheckLoginToken takes the finished 8-byte key, decrypts the token and compares. The separator is
 * looked up in the environment on each call, so both sides must run with the same setting.
 */
#include "common/LoginToken.h"

#include <cstdlib>
#include <cstring>

#include "common/Des.h"
#include "common/Sha1.h"
#include "common/TextCodec.h"
#include "common/debug_util.h"
#include "platform/secure.h"

#ifndef QX_TOKEN_SEPARATOR_DEFAULT
#define QX_TOKEN_SEPARATOR_DEFAULT "#QxLogin#:"
#endif
// sizeof counts the closing NUL as well, hence the + 1.
static_assert(sizeof(QX_TOKEN_SEPARATOR_DEFAULT) == kTokenSeparatorLength + 1,
              "the login-token separator (QX_TOKEN_SEPARATOR) must have ten characters");

namespace {

// The plain text, cut to kTokenPlainMax bytes, in a zero-filled buffer; returns its length.
unsigned BuildPlainText(const std::string& first, const std::string& second, unsigned char (&plain)[256]) {
    memset(plain, 0, sizeof(plain));
    const std::string separator = LoginTokenSeparator();
    unsigned used = 0;
    for (const std::string* part : {&first, &separator, &second}) {
        // Each part gets only what is left of kTokenPlainMax. If first has 250 bytes, the
        // separator is cut to 5 and second adds nothing; the buffer's last byte stays 0.
        const size_t take = part->size() < kTokenPlainMax - used ? part->size() : kTokenPlainMax - used;
        memcpy(plain + used, part->data(), take);
        used += static_cast<unsigned>(take);
    }
    return used;
}

}  // namespace

std::string LoginTokenSeparator() {
    const char* value = getenv(QX_TOKEN_SEPARATOR_ENV);
    if (value && strlen(value) == kTokenSeparatorLength) return value;
    if (value)
        QX_DEBUG("LoginTokenSeparator", nullptr, "%s ignored: it must have %u characters", QX_TOKEN_SEPARATOR_ENV,
                 kTokenSeparatorLength);
    return QX_TOKEN_SEPARATOR_DEFAULT;
}

int MakeLoginToken(const std::string& first, const std::string& key, const std::string& second,
                   unsigned char** token) {
    if (!token) return -1;
    unsigned char plain[256];
    const unsigned length = BuildPlainText(first, second, plain);

    unsigned char digest[20];
    Sha1Digest(key.data(), static_cast<int>(key.size()), digest);
    DES_KEY_SCHEDULE schedule;
    // Only the first 8 of the 20 digest bytes serve as the key.
    DesSetKey(digest, &schedule);

    unsigned char* cipher = nullptr;
    unsigned cipherLength = 0;
    // A plain text of 5 + 10 + 8 = 23 bytes gives a token of 24.
    const int result = DesEcbEncrypt(plain, static_cast<int>(length), &schedule, &cipher, &cipherLength);
    // The wipes come before the result test so that the failing path clears the key material too.
    plat::SecureZero(plain, sizeof(plain));
    plat::SecureZero(digest, sizeof(digest));
    plat::SecureZero(&schedule, sizeof(schedule));
    if (result != 0) return -1;
    *token = cipher;
    return static_cast<int>(cipherLength);
}

std::string MakeRandomHex() {
    unsigned char bytes[4];
    if (!plat::RandomBytes(bytes, sizeof(bytes)))
        QX_DEBUG("MakeRandomHex", nullptr, "the system's random source failed");
    // Two digits for each of the 4 bytes and a closing NUL make 9 characters.
    char text[2 * sizeof(bytes) + 1];
    BytesToHex(bytes, sizeof(bytes), text, sizeof(text));
    return text;
}

int CheckLoginToken(const std::string& first, const std::string& second, const unsigned char key[8],
                    const unsigned char* token, unsigned tokenLength) {
    if (!key || (!token && tokenLength > 0)) return -1;
    DES_KEY_SCHEDULE schedule;
    DesSetKey(key, &schedule);
    unsigned char* decrypted = nullptr;
    const int result = DesEcbDecrypt(token, tokenLength, &schedule, &decrypted);
    plat::SecureZero(&schedule, sizeof(schedule));
    if (result != 0) return -1;

    unsigned char expected[256];
    const unsigned expectedLength = BuildPlainText(first, second, expected);
    // The zero padding ends the text. A text that fills its last block has no NUL, and then the
    // whole token length counts.
    const unsigned char* end = static_cast<const unsigned char*>(memchr(decrypted, 0, tokenLength));
    const unsigned textLength = end ? static_cast<unsigned>(end - decrypted) : tokenLength;
    // The length test comes first and keeps memcmp inside the decrypted text. Only the beginning
    // is compared, so a longer text that starts as expected matches too.
    const bool match = textLength >= expectedLength && memcmp(decrypted, expected, expectedLength) == 0;
    plat::SecureZero(expected, sizeof(expected));
    plat::SecureZero(decrypted, tokenLength);
    free(decrypted);
    return match ? 0 : -1;
}
