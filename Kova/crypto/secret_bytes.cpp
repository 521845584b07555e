/*
 * Keeps the secret in one heap buffer that moves hand over whole, leaving the source empty with
 * nothing to wipe.
 */
#include "crypto/secret_bytes.h"

#include <utility>

#include <openssl/crypto.h>

namespace kova {

SecretBytes::SecretBytes(const char* data, std::size_t size) : bytes_(data, data + size) {}

SecretBytes::~SecretBytes() { wipe(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // Move assignment drops the old buffer without clearing it, so the wipe must come first.
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void SecretBytes::wipe() noexcept {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

}  // namespace kova
