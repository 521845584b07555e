// Windows drive letters as they are: the root of drive X is "X:\" and its
// recycle-bin folder "X:\$Recycle.Bin", both with the "\\?\" prefix of host
// paths. The letter keeps the case it came in; Windows does not tell the two
// apart.
#include "platform/drive_table.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

bool IsDriveLetter(char letter) {
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace

std::optional<HostPath> DriveRoot(char letter) {
    if (!IsDriveLetter(letter)) {
        return std::nullopt;
    }
    return L"\\\\?\\" + HostPath{static_cast<wchar_t>(letter), L':', L'\\'};
}

std::optional<HostPath> RecycleBinFolder(char letter) {
    if (!IsDriveLetter(letter)) {
        return std::nullopt;
    }
    return L"\\\\?\\" + HostPath{static_cast<wchar_t>(letter), L':'} + L"\\$Recycle.Bin";
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
