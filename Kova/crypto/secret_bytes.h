#pragma once
// Bytes of a secret (a private key's PEM text): never copied, and wiped
// before their memory is released.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kova {

class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(const char* data, std::size_t size);
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    const char* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    std::string_view view() const noexcept { return {bytes_.data(), bytes_.size()}; }

private:
    void wipe() noexcept;

    std::vector<char> bytes_;
};

}  // namespace kova
