// Files and folders of the tests. Paths are UTF-8 text with the host's
// separator; a relative part given to TempFolder::Path may use "/".
#pragma once

#include <cstdint>
#include <string>

namespace voldex_test {

// The host's path separator.
char Separator();

// A private temporary folder, removed with all it holds when it goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& root() const { return root_; }
    std::string Path(const std::string& relative) const;

private:
    std::string root_;
};

void MakeFolder(const std::string& path);
void WriteFile(const std::string& path, std::size_t size);
bool Exists(const std::string& path);  // without following a link

std::string CurrentFolder();
void SetCurrentFolder(const std::string& path);

// A chain of `depth` folders named "d" below `folder`, with one file of
// `fileSize` bytes at the bottom and `siblings` files of 2 bytes beside each
// folder; built so that it may be far deeper than the path limit.
void MakeDeepChain(const std::string& folder, int depth, std::size_t fileSize, int siblings = 0);

}  // namespace voldex_test
