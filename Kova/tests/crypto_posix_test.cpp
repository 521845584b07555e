// The key holder's keys and signatures, checked with the openssl command
// line tool.

#include "crypto/crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace kova {
namespace {

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a command line built by the test from its own temp paths.
CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    result.status = ::pclose(pipe);
    return result;
}

class CryptoToolTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, std::string_view bytes) {
        const std::string path = (folder.path() / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Checks `signature` of the text with the public key in `public_pem`;
    // `salt` is "-2" (taken from the signature) or an exact length.
    bool verifies(const std::string& public_pem, const std::string& signature, const std::string& salt = "-2") {
        const CommandResult result = run("openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" +
                                         salt + " -sigopt rsa_mgf1_md:sha256 -verify " + public_pem +
                                         " -signature " + signature + " " + message);
        return result.status == 0 && result.output.find("Verified OK") != std::string::npos;
    }

    test::TempFolder folder;
    std::ostringstream console;
    Kova_Logger logger{(folder.path() / "Kova.log").string(), console};
    Crypto crypto{std::string(KOVA_SIGNED_TEXT), logger};
    std::string message = write("message", KOVA_SIGNED_TEXT);
};

TEST_F(CryptoToolTest, KeysAreUnencryptedPkcs8AndSubjectPublicKeyInfoOf2048BitsWithExponent65537) {
    const SecretBytes private_pem = crypto.get_private_key();
    const std::string public_pem = crypto.get_public_key();
    EXPECT_TRUE(private_pem.view().starts_with("-----BEGIN PRIVATE KEY-----\n")) << "not unencrypted PKCS #8";
    EXPECT_TRUE(private_pem.view().ends_with("-----END PRIVATE KEY-----\n"));
    EXPECT_TRUE(public_pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));

    const std::string private_path = write("private.pem", private_pem.view());
    const CommandResult private_text = run("openssl pkey -in " + private_path + " -passin pass: -noout -text");
    EXPECT_EQ(private_text.status, 0) << private_text.output;
    EXPECT_NE(private_text.output.find("Private-Key: (2048 bit"), std::string::npos) << private_text.output;
    EXPECT_NE(private_text.output.find("publicExponent: 65537"), std::string::npos);

    const std::string public_path = write("public.pem", public_pem);
    const CommandResult public_text = run("openssl pkey -pubin -in " + public_path + " -noout -text");
    EXPECT_EQ(public_text.status, 0) << public_text.output;
    EXPECT_NE(public_text.output.find("Public-Key: (2048 bit)"), std::string::npos) << public_text.output;
    EXPECT_NE(public_text.output.find("Exponent: 65537"), std::string::npos);

    // The public key is the half of that private key.
    const CommandResult derived = run("openssl pkey -in " + private_path + " -pubout");
    EXPECT_EQ(derived.output, public_pem);
    EXPECT_EQ(crypto.get_public_key(), public_pem);  // no new key on a repeat
}

TEST_F(CryptoToolTest, SignatureIsPssWithSha256AndTheLongestSaltAndVerifiesWithTheOpensslTool) {
    (void)crypto.get_private_key();
    const std::string public_path = write("public.pem", crypto.get_public_key());
    const std::vector<unsigned char> first = crypto.get_kova_signature();
    const std::vector<unsigned char> second = crypto.get_kova_signature();
    ASSERT_EQ(first.size(), 256u);
    ASSERT_EQ(second.size(), 256u);
    EXPECT_NE(first, second) << "the salt is random";

    const std::string first_path = write("first.sig", first);
    EXPECT_TRUE(verifies(public_path, first_path));
    EXPECT_TRUE(verifies(public_path, first_path, "222"));  // 256 - 32 - 2
    EXPECT_FALSE(verifies(public_path, first_path, "32"));
    EXPECT_TRUE(verifies(public_path, write("second.sig", second)));

    const std::string other_text = write("other", std::string("KVB"));
    const CommandResult tampered =
        run("openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-2 -verify " + public_path +
            " -signature " + first_path + " " + other_text);
    EXPECT_NE(tampered.status, 0);
}

TEST_F(CryptoToolTest, EveryPrivateKeyCallMakesANewPairThatReplacesTheOld) {
    const SecretBytes first_private = crypto.get_private_key();
    const std::string first_public = write("first.pem", crypto.get_public_key());
    const std::string old_signature = write("old.sig", crypto.get_kova_signature());

    const SecretBytes second_private = crypto.get_private_key();
    EXPECT_NE(first_private.view(), second_private.view());
    const std::string second_public_pem = crypto.get_public_key();
    const std::string second_public = write("second.pem", second_public_pem);
    EXPECT_EQ(run("openssl pkey -in " + write("second_private.pem", second_private.view()) + " -pubout").output,
              second_public_pem);

    EXPECT_TRUE(verifies(first_public, old_signature));
    EXPECT_FALSE(verifies(second_public, old_signature));
    EXPECT_TRUE(verifies(second_public, write("new.sig", crypto.get_kova_signature())));
}

}  // namespace
}  // namespace kova
