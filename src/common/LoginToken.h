// The login token of the challenge login (QX_NETSDK_Server_Login): the DES-ECB encryption, under
// the first 8 bytes of the SHA-1 digest of the password, of user name + separator + random text.
#pragma once

#include <string>

// The environment variable that overrides the separator at run time (exactly ten characters;
// any other value is ignored). The build default is QX_TOKEN_SEPARATOR_DEFAULT, set through the
// CMake cache variable QX_TOKEN_SEPARATOR. A device checks the separator: the challenge login
// works only with the value the devices use.
#define QX_TOKEN_SEPARATOR_ENV "QXNETSDK_TOKEN_SEPARATOR"
constexpr unsigned kTokenSeparatorLength = 10;
// The longest plain text a token carries; a longer one is cut.
constexpr unsigned kTokenPlainMax = 255;

// The separator in force: the environment's value when it has ten characters, else the default.
std::string LoginTokenSeparator();

// Encrypts first + separator + second (cut to 255 bytes, zero-padded to a multiple of 8) with the
// key derived from key. Returns the token's length and the token in *token (malloc; the caller
// frees), or -1 (nothing handed out) for a null token pointer.
int MakeLoginToken(const std::string& first, const std::string& key, const std::string& second,
                   unsigned char** token);

// Eight lower-case hex digits from the system's random source.
std::string MakeRandomHex();

// 0 when token decrypts, under the 8-byte DES key, to a text that (up to its first NUL) begins
// with first + separator + second (cut as MakeLoginToken cuts it); -1 otherwise, also for a length
// that is not a multiple of 8.
int CheckLoginToken(const std::string& first, const std::string& second, const unsigned char key[8],
                    const unsigned char* token, unsigned tokenLength);
