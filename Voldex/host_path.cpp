/*
 * Rewrites request paths as text, without asking the file system: the path is converted to UTF-8,
 * split at "/", and rebuilt from the parts that remain.
 */
#include "host_path.h"

#include <vector>

namespace Orvo::Trellis::Server::Services::HardDisk {

std::string NormalizeLexically(const std::string& path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets an empty path or a trailing "/" yield one last empty part, which is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        // A ".." with no name to cancel is kept in a relative path and dropped at the root:
        // "a/../../b" gives "../b", "/../b" gives "/b".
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

std::optional<std::string> ToHostPath(WStringView path) {
    if (path.find(WChar(0)) != WStringView::npos) {
        return std::nullopt;
    }
    std::optional<std::string> text = ToUtf8(path);
    if (!text) {
        return std::nullopt;
    }
    return NormalizeLexically(*text);
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk
