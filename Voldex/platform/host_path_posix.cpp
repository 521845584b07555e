// Request paths become UTF-8 text, normalised as text: "." parts, doubled
// and trailing "/" and each "name/.." pair are removed, so that what is
// tested for a link is the last name the path really ends in ("link/" and
// "link/sub/.." are both "link"). A lone surrogate has no UTF-8 form, so no
// file carries a name holding one.
#include "platform/host_path.h"

#include <vector>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

using WStringView = std::basic_string_view<WChar>;

std::optional<std::string> ToUtf8(WStringView text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xE000) {
            if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) {
                return std::nullopt;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string NormalizeLexically(const std::string& path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(std::move(part));
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : "/") + parts[i];
    }
    return out.empty() ? "." : out;
}

}  // namespace

std::optional<HostPath> ToHostPath(WStringView path) {
    if (path.find(WChar(0)) != WStringView::npos) {
        return std::nullopt;
    }
    std::optional<std::string> text = ToUtf8(path);
    if (!text) {
        return std::nullopt;
    }
    return NormalizeLexically(*text);
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
