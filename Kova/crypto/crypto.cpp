/*
 * Generates an RSA pair, exports its halves as PEM text and signs the stored text, through
 * OpenSSL's EVP interface. Key generation fills the private handle, on which both the public
 * export and the signature depend; they throw while it is empty. The public handle is refilled
 * from the private one on each export. Owning pointers release the OpenSSL objects when a step
 * throws, and a failed OpenSSL call becomes a CryptoError that carries the queued reasons.
 */
#include "crypto/crypto.h"

#include <utility>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace kova {

// Defined here so that the header needs no OpenSSL include; the deleter frees the wrapped key,
// then the struct.
struct Crypto::Key {
    EVP_PKEY* pkey = nullptr;
};

void Crypto::KeyDeleter::operator()(Key* key) const noexcept {
    if (key == nullptr) return;
    EVP_PKEY_free(key->pkey);  // clears the key material
    delete key;
}

namespace {

// `what` and the reasons OpenSSL queued for it; empties the queue.
[[noreturn]] void throw_openssl(const std::string& what) {
    std::string message = what;
    bool first = true;
    // ERR_get_error removes the oldest entry, so the loop ends at an empty queue and a later
    // failure does not report these reasons again. Two entries give "what: first; second".
    while (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof(reason));
        message += first ? ": " : "; ";
        message += reason;
        first = false;
    }
    throw CryptoError(message);
}

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const noexcept { BIO_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const noexcept { BN_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
};
struct OpensslFree {
    void operator()(unsigned char* p) const noexcept { OPENSSL_free(p); }
};

using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The view points into the BIO's own buffer, so it must not be used once the BIO is written to
// again or freed.
std::string_view bio_contents(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size < 0 || (size > 0 && data == nullptr)) throw_openssl("cannot read PEM text");
    return {data, static_cast<std::size_t>(size)};
}

}  // namespace

Crypto::Crypto(std::string plaintext, Kova_Logger& logger)
    : _plaintext(std::move(plaintext)), _logger(logger) {}

Crypto::~Crypto() = default;

const Crypto::Key& Crypto::require_private_key() const {
    if (!_private_key) throw CryptoError("no key pair yet: get_private_key must be called first");
    return *_private_key;
}

SecretBytes Crypto::get_private_key() {
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!context) throw_openssl("cannot set up RSA key generation");
    if (EVP_PKEY_keygen_init(context.get()) <= 0) throw_openssl("cannot set up RSA key generation");
    if (EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), RSA_KEY_BITS) <= 0) {
        throw_openssl("cannot set the RSA key size");
    }
    std::unique_ptr<BIGNUM, BnFree> exponent(BN_new());
    if (!exponent || BN_set_word(exponent.get(), RSA_PUBLIC_EXPONENT) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) <= 0) {
        throw_openssl("cannot set the RSA public exponent");
    }
    EVP_PKEY* generated = nullptr;
    if (EVP_PKEY_generate(context.get(), &generated) <= 0) throw_openssl("cannot generate an RSA key pair");
    PkeyPtr generated_owner(generated);
    // Ownership is released only after the Key exists: if its allocation threw, generated_owner
    // would still free the pair. The member is replaced after that, so a failed generation leaves
    // the previous pair in use.
    KeyHandle pair(new Key{generated_owner.get()});
    generated_owner.release();
    _private_key = std::move(pair);

    // A secure-memory BIO wipes its buffer when it grows and when freed.
    BioPtr bio(BIO_new(BIO_s_secmem()));
    if (!bio) throw_openssl("cannot encode the private key");
    if (PEM_write_bio_PKCS8PrivateKey(bio.get(), _private_key->pkey, nullptr, nullptr, 0, nullptr,
                                      nullptr) != 1) {
        throw_openssl("cannot encode the private key");
    }
    const std::string_view pem = bio_contents(bio.get());
    return SecretBytes(pem.data(), pem.size());
}

std::string Crypto::get_public_key() {
    const Key& pair = require_private_key();

    // The public half as a key of its own, through its DER form.
    unsigned char* der = nullptr;
    // With a null der, i2d_PUBKEY allocates the buffer and returns its length; OPENSSL_free must
    // release it.
    const int der_size = i2d_PUBKEY(pair.pkey, &der);
    if (der_size <= 0) throw_openssl("cannot take the public key");
    std::unique_ptr<unsigned char, OpensslFree> der_owner(der);
    // d2i_PUBKEY advances the pointer it is given, so it gets a copy and der keeps the start.
    const unsigned char* cursor = der;
    PkeyPtr public_only(d2i_PUBKEY(nullptr, &cursor, der_size));
    if (!public_only) throw_openssl("cannot take the public key");
    _public_key.reset(new Key{public_only.release()});

    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), _public_key->pkey) != 1) {
        throw_openssl("cannot encode the public key");
    }
    return std::string(bio_contents(bio.get()));
}

std::vector<unsigned char> Crypto::get_kova_signature() {
    const Key& pair = require_private_key();

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> digest(EVP_MD_CTX_new());
    if (!digest) throw_openssl("cannot set up signing");
    EVP_PKEY_CTX* options = nullptr;  // owned by `digest`
    // The init call comes first because it sets options, which the three setters then use; when it
    // fails, the short circuit keeps them from running on a null pointer. With a 2048-bit key and
    // SHA-256 the longest salt is 256 - 32 - 2 = 222 bytes. It is random, so two signatures of the
    // same text differ.
    if (EVP_DigestSignInit(digest.get(), &options, EVP_sha256(), nullptr, pair.pkey) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(options, RSA_PKCS1_PSS_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(options, EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(options, RSA_PSS_SALTLEN_MAX) <= 0) {
        throw_openssl("cannot set up RSASSA-PSS signing");
    }
    const auto* message = reinterpret_cast<const unsigned char*>(_plaintext.data());
    std::size_t size = 0;
    // A null buffer asks only for the largest possible size; the second call signs and sets size
    // to the bytes written, which the final resize applies.
    if (EVP_DigestSign(digest.get(), nullptr, &size, message, _plaintext.size()) != 1) {
        throw_openssl("cannot sign");
    }
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(digest.get(), signature.data(), &size, message, _plaintext.size()) != 1) {
        throw_openssl("cannot sign");
    }
    signature.resize(size);
    return signature;
}

}  // namespace kova
