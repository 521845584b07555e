/*
 * Copies sixteen-bit text from a raw pointer, testing the limit before each read so text[limit] is
 * never touched.
 */
#include "wide_text.h"

namespace Orvo::Trellis::Server::Services {

WString BoundedCopy(const WChar* text, std::size_t limit) {
    WString copy;
    if (text != nullptr) {
        for (std::size_t i = 0; i < limit && text[i] != 0; ++i) {
            copy += text[i];
        }
    }
    return copy;
}

}  // namespace Orvo::Trellis::Server::Services
