// The key holder, with its signature checked in this process by the same
// library (the tests of the Linux build also check it with the openssl
// command line tool).

#include "crypto/crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace kova {
namespace {

// Runs a real Crypto for KOVA_SIGNED_TEXT and checks what it hands out, with the logger's echo
// caught in a string stream. get_private_key has to come first in a test that wants a public key
// or a signature, because both calls throw CryptoError until then. The signature goes to verifies,
// which works from the public PEM text through OpenSSL and takes nothing else from Crypto. The
// SecretBytes test at the end needs no fixture and covers how a move hands the bytes over.
class CryptoTest : public ::testing::Test {
protected:
    // The order of these members matters: logger is built from folder and console, and crypto from
    // logger. Destruction runs backwards, so the logger is gone before its folder.
    test::TempFolder folder;
    std::ostringstream console;
    Kova_Logger logger{(folder.path() / "Kova.log").string(), console};
    Crypto crypto{std::string(KOVA_SIGNED_TEXT), logger};
};

TEST_F(CryptoTest, PublicKeyAndSignatureNeedAKeyPairFirst) {
    EXPECT_THROW(crypto.get_public_key(), CryptoError);
    EXPECT_THROW(crypto.get_kova_signature(), CryptoError);
}

// RSASSA-PSS with SHA-256 and MGF1-SHA-256 over `text`, salt length as
// the signature says.
bool verifies(const std::string& public_pem, const std::vector<unsigned char>& signature, std::string_view text) {
    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size())),
                                                  &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(pem.get(), nullptr, nullptr, nullptr),
                                                           &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_PKEY_CTX* settings = nullptr;
    // The chain stops at the first step that fails, so a PEM text that does not parse gives false
    // and the null key is never used. The context owns `settings`, which is why nothing frees it.
    return key && context &&
           EVP_DigestVerifyInit(context.get(), &settings, EVP_sha256(), nullptr, key.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(settings, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(settings, EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(settings, RSA_PSS_SALTLEN_AUTO) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

TEST_F(CryptoTest, SignatureOfTheFixedTextVerifiesWithItsPublicKeyOnly) {
    (void)crypto.get_private_key();
    const std::string first_public = crypto.get_public_key();
    const std::vector<unsigned char> signature = crypto.get_kova_signature();
    // An RSA signature is as long as the modulus: 256 bytes for 2048 bits.
    ASSERT_EQ(signature.size(), 256u);
    EXPECT_TRUE(verifies(first_public, signature, KOVA_SIGNED_TEXT));
    EXPECT_FALSE(verifies(first_public, signature, "KVB"));
    (void)crypto.get_private_key();
    // The second get_private_key call made a new pair, so the old signature must fail against the
    // new public key.
    EXPECT_FALSE(verifies(crypto.get_public_key(), signature, KOVA_SIGNED_TEXT));
}

TEST_F(CryptoTest, NothingIsLogged) {
    const SecretBytes private_pem = crypto.get_private_key();
    (void)crypto.get_public_key();
    (void)crypto.get_kova_signature();
    EXPECT_EQ(console.str(), "");
}

TEST(SecretBytesTest, MovesLeaveNoCopyBehind) {
    SecretBytes secret("key", 3);
    SecretBytes moved(std::move(secret));
    EXPECT_EQ(moved.view(), "key");
    EXPECT_TRUE(secret.empty());
    SecretBytes assigned("old", 3);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), "key");
    EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace kova
