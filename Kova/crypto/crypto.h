#pragma once
// The key holder of the online mode: makes RSA key pairs (2048 bits,
// exponent 65537), exports them as PEM text and signs one fixed text with
// RSASSA-PSS (SHA-256, MGF1-SHA-256, the longest salt the key allows).
//
// Call get_private_key() first: it makes the pair that get_public_key()
// and get_kova_signature() then use. Used by the main thread only.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret_bytes.h"
#include "logger/program_logger.h"

namespace kova {

// The program's fixed text to sign: three ASCII letters.
inline constexpr std::string_view KOVA_SIGNED_TEXT = "KVA";

inline constexpr int RSA_KEY_BITS = 2048;
inline constexpr unsigned long RSA_PUBLIC_EXPONENT = 65537;

// A failure of key generation, encoding or signing, or a call before a key
// pair exists.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Crypto {
public:
    // Keeps the text to sign and the logger; makes no key. The logger must
    // outlive the object.
    Crypto(std::string plaintext, Kova_Logger& logger);
    ~Crypto();
    Crypto(const Crypto&) = delete;
    Crypto& operator=(const Crypto&) = delete;

    // A new key pair, replacing the previous one; returns its private key as
    // unencrypted PKCS #8 PEM text. The bytes are wiped when released.
    SecretBytes get_private_key();

    // The public half of the current pair as SubjectPublicKeyInfo PEM text;
    // the same text until the next get_private_key().
    std::string get_public_key();

    // The raw signature of the text (UTF-8 bytes) with the current pair:
    // as many bytes as the modulus, 256 for a 2048-bit key.
    std::vector<unsigned char> get_kova_signature();

private:
    struct Key;
    struct KeyDeleter {
        void operator()(Key* key) const noexcept;
    };
    using KeyHandle = std::unique_ptr<Key, KeyDeleter>;

    const Key& require_private_key() const;

    std::string _plaintext;
    // Held for the object's life; the key holder writes no records, and
    // never a key.
    [[maybe_unused]] Kova_Logger& _logger;
    KeyHandle _private_key;
    KeyHandle _public_key;
};

}  // namespace kova
