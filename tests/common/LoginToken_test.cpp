/*
 * Checks that login tokens match known ciphers, that the check accepts them and refuses altered
 * ones, and how the separator setting is chosen. A token is made from the user, the random text
 * and the separator, encrypted with a key taken from the password's SHA-1. The separator is read
 * from the environment, so the fixture sets it before the test body runs; otherwise the expected
 * ciphers would not hold. Make copies a token out of the library's buffer and frees it, and
 * DesKeyOf supplies the key that the checking side needs.
 */
#include "common/LoginToken.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/Sha1.h"
#include "common/TextCodec.h"
#include "test_util.h"

namespace {

// A separator of the test's own, so that the expected tokens do not depend on the build's default.
const char kSeparator[] = "0123456789";

// Keeps its defaults, apart from the returned length, when no token was made.
struct Token {
    int length = 0;
    std::vector<unsigned char> bytes;
    std::string hex;
};

Token Make(const std::string& user, const std::string& password, const std::string& random) {
    unsigned char* raw = nullptr;
    Token token;
    token.length = MakeLoginToken(user, password, random, &raw);
    if (token.length > 0) {
        token.bytes.assign(raw, raw + token.length);
        // Two digits a byte plus the closing zero: the longest token here, 256 bytes, needs 513
        // chars.
        char hex[1024];
        BytesToHex(raw, static_cast<unsigned>(token.length), hex, sizeof(hex));
        token.hex = hex;
    }
    // Runs on failure too, where a raw still null makes free do nothing.
    free(raw);
    return token;
}

std::vector<unsigned char> DesKeyOf(const std::string& password) {
    unsigned char digest[20];
    Sha1Digest(password.data(), static_cast<int>(password.size()), digest);
    // The range takes the first 8 of the 20 digest bytes. CheckLoginToken is given this key, not
    // the password.
    return {digest, digest + 8};
}

class LoginTokenTest : public testing::Test {
protected:
    qxtest::ScopedEnv m_separator{QX_TOKEN_SEPARATOR_ENV, kSeparator};
};

}  // namespace

// Expected ciphers from an independent DES-ECB (the key: the first 8 bytes of SHA-1("secret")).
TEST_F(LoginTokenTest, LengthsAndKnownTokens) {
    // The user has 5 characters, the random text 8 and the separator 10, which makes 23; one more
    // in the user name fills the three blocks exactly.
    const Token padded = Make("admin", "secret", "abcd1234");  // 23 bytes of plain text
    EXPECT_EQ(padded.length, 24);
    EXPECT_EQ(padded.hex, "a0e731e0160154db536b6f1e547d638a456c1aef880a46d0");

    const Token exact = Make("admin1", "secret", "abcd1234");  // 24 bytes: no padding block
    EXPECT_EQ(exact.length, 24);
    EXPECT_EQ(exact.hex, "7f691e71f6914fa0fcd45767be99545c3fc916f3df79241e");

    EXPECT_EQ(Make("admin", "secret", "abcd1234").bytes, padded.bytes) << "the same inputs give the same token";
}

TEST_F(LoginTokenTest, CheckAcceptsTheTokenAndRefusesAnyChange) {
    // An empty password still gives a usable key, the start of the SHA-1 of no bytes.
    for (const std::string& password : {std::string("secret"), std::string()}) {
        const Token token = Make("admin", password, "abcd1234");
        ASSERT_EQ(token.length, 24);
        const std::vector<unsigned char> key = DesKeyOf(password);
        EXPECT_EQ(CheckLoginToken("admin", "abcd1234", key.data(), token.bytes.data(), 24), 0);

        for (size_t i = 0; i < token.bytes.size(); ++i) {
            std::vector<unsigned char> changed = token.bytes;
            // One flipped bit in any of the 24 bytes must be enough for a refusal.
            changed[i] ^= 0x01;
            EXPECT_EQ(CheckLoginToken("admin", "abcd1234", key.data(), changed.data(), 24), -1) << "byte " << i;
        }
        EXPECT_EQ(CheckLoginToken("admin", "abcd1235", key.data(), token.bytes.data(), 24), -1);
        EXPECT_EQ(CheckLoginToken("admin", "abcd1234", DesKeyOf("other").data(), token.bytes.data(), 24), -1);
        // 20 bytes are not a whole number of DES blocks.
        EXPECT_EQ(CheckLoginToken("admin", "abcd1234", key.data(), token.bytes.data(), 20), -1);
    }
}

TEST_F(LoginTokenTest, LongPlainTextIsCut) {
    const std::string user(300, 'u');
    const Token token = Make(user, "secret", "abcd1234");
    EXPECT_EQ(token.length, 256) << "255 bytes of plain text and one zero";
    EXPECT_EQ(CheckLoginToken(user, "abcd1234", DesKeyOf("secret").data(), token.bytes.data(), 256), 0);
}

TEST_F(LoginTokenTest, SeparatorSetting) {
    EXPECT_EQ(LoginTokenSeparator(), kSeparator);
    const Token ours = Make("admin", "secret", "abcd1234");
    std::string builtIn;
    {
        qxtest::ScopedEnv wrongLength(QX_TOKEN_SEPARATOR_ENV, "short");
        // Five characters are not the required length, so the built-in separator takes effect. It
        // is as long as the test's own, which keeps this token at 24 bytes.
        builtIn = LoginTokenSeparator();
        EXPECT_EQ(builtIn.size(), kTokenSeparatorLength) << "a value of another length is ignored";
        EXPECT_NE(builtIn, "short");
        const Token other = Make("admin", "secret", "abcd1234");
        EXPECT_NE(other.bytes, ours.bytes);
        // The check must run inside this scope, while the separator the token was made with is
        // still in force.
        EXPECT_EQ(CheckLoginToken("admin", "abcd1234", DesKeyOf("secret").data(), other.bytes.data(), 24), 0);
    }
    // With the variable missing altogether, the same built-in value must come back.
    unsetenv(QX_TOKEN_SEPARATOR_ENV);
    EXPECT_EQ(LoginTokenSeparator(), builtIn);
}

TEST(RandomHexTest, EightLowerCaseDigitsThatVary) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string text = MakeRandomHex();
        ASSERT_EQ(text.size(), 8u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
        seen.insert(text);
    }
    // A repeat among the eight is allowed; the test fails just when all are equal.
    EXPECT_GT(seen.size(), 1u);
}
