/*
 * Turns drive letters and request paths into host paths, runs the platform layer's scans, space
 * queries and deletions on them, and reports the outcome as a ResultCode. The two size queries
 * share ScanFolderRecursive and the two emptying operations share ExistingRecycleBin and
 * DeleteFolderRecursive. Results go into the caller's structure only on success, and a returned
 * failure is logged by the public operation, not by the shared helpers. Exceptions that are not
 * caught here pass to the command that made the controller.
 */
#include "hard_disk_controller.h"

#include <limits>

#include "class_name.h"
#include "platform/drive_table.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

namespace {

constexpr const WChar* kRecycleBinInfoError = WTEXT("Error getting Recycle Bin info");
constexpr const WChar* kDiskSpaceInfoError = WTEXT("Error getting Disk Space info");
constexpr const WChar* kFolderSpaceInfoError = WTEXT("Error getting Folder Space info");
constexpr const WChar* kEmptyRecycleBinError = WTEXT("Error trying to empty Recycle Bin");

// Counts too large for the signed field stop at its maximum instead of turning negative:
// 3,000,000,000 becomes 2,147,483,647.
std::int32_t Clamped32(std::uint64_t count) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

std::int64_t Clamped64(std::uint64_t count) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(count < kMax ? count : kMax);
}

// Gives '\0' for text that is not exactly one ASCII unit, so "C" gives 'C' while "", "C:" and "é"
// give '\0'. The range test keeps the narrowing cast from turning a wider unit into some other
// letter.
char Letter(const WString& driveLetter) {
    return driveLetter.size() == 1 && driveLetter[0] < 0x80 ? static_cast<char>(driveLetter[0])
                                                            : '\0';
}

}  // namespace

// A null logger is replaced by the shared one, so the methods use logger_ without a test.
// className_ can be a bare pointer because ClassNameOf keeps its string in a static.
HardDiskController::HardDiskController(Logging::TraceLogger* logger)
    : logger_(logger != nullptr ? logger : Logging::LogManager::GetLogger()),
      className_(ClassNameOf<HardDiskController>()) {}

void HardDiskController::LogError(const WChar* text, const char* operation,
                                  const WChar* clientId) {
    logger_->LogError(Logging::LoggingData{text, clientId, 0}, className_, operation);
}

ResultCode HardDiskController::GetRecycleBinInfo(WString driveLetter, RecycleBinInfo& out,
                                                 const WChar* clientId) {
    FolderInfo scan;
    const std::optional<Platform::HostPath> bin = Platform::RecycleBinFolder(Letter(driveLetter));
    // The scan goes into a local FolderInfo that starts at zero, because ScanFolderRecursive adds
    // to what it is given; old figures in out therefore cannot leak into the result. Passing true
    // allows the bin itself to be a link.
    const ResultCode result =
        bin ? ScanFolderRecursive(*bin, true, scan, clientId) : ResultCode::NotFound;
    if (result == ResultCode::Success) {
        out.driveLetter = std::move(driveLetter);
        out.folderCount = scan.subFolderCount;
        out.fileCount = scan.fileCount;
        out.sizeInBytes = scan.sizeInBytes;
    } else {
        LogError(kRecycleBinInfoError, "GetRecycleBinInfo", clientId);
    }
    return result;
}

ResultCode HardDiskController::GetDiskSpaceInfo(WString driveLetter, DiskSpaceInfo& out,
                                                const WChar* clientId) {
    const std::optional<Platform::HostPath> root = Platform::DriveRoot(Letter(driveLetter));
    // The root must be known before it is tested, and must exist before its space is asked for;
    // either failure is NotFound.
    if (!root || !Platform::PathExists(*root)) {
        LogError(kDiskSpaceInfoError, "GetDiskSpaceInfo", clientId);
        return ResultCode::NotFound;
    }
    const std::optional<Platform::VolumeSpace> space = Platform::QueryVolumeSpace(*root);
    out.driveLetter = std::move(driveLetter);
    // A failed space query does not fail the command. Both sizes become -1, which sets an unknown
    // size apart from a full drive with 0 bytes available.
    out.sizeInBytes = space ? space->totalBytes : -1;
    out.bytesAvailable = space ? space->availableBytes : -1;
    return ResultCode::Success;
}

ResultCode HardDiskController::GetFolderSpaceInfo(WString path, FolderInfo& out,
                                                  const WChar* clientId) {
    FolderInfo scan;
    const std::optional<Platform::HostPath> hostPath = Platform::ToHostPath(path);
    const ResultCode result = hostPath ? ScanFolderRecursive(*hostPath, false, scan, clientId)
                                       : ResultCode::NotFound;
    if (result == ResultCode::Success) {
        // The caller gets back the path as it was requested, not the converted host path that was
        // scanned.
        out.path = std::move(path);
        out.subFolderCount = scan.subFolderCount;
        out.fileCount = scan.fileCount;
        out.sizeInBytes = scan.sizeInBytes;
    } else {
        LogError(kFolderSpaceInfoError, "GetFolderSpaceInfo", clientId);
    }
    return result;
}

// A linked bin counts as absent here, so emptying never starts from a link, although
// GetRecycleBinInfo will scan one.
std::optional<Platform::HostPath> HardDiskController::ExistingRecycleBin(char letter) {
    std::optional<Platform::HostPath> bin = Platform::RecycleBinFolder(letter);
    if (!bin || !Platform::PathExists(*bin) || Platform::IsSymbolicLink(*bin)) {
        return std::nullopt;
    }
    return bin;
}

ResultCode HardDiskController::EmptyRecycleBin(WString driveLetter, const WChar* clientId) {
    const std::optional<Platform::HostPath> bin = ExistingRecycleBin(Letter(driveLetter));
    // Passing false for removeSelf asks for the contents to go and the bin folder itself to stay.
    const ResultCode result =
        bin ? DeleteFolderRecursive(*bin, false, clientId) : ResultCode::NotFound;
    if (result != ResultCode::Success) {
        LogError(kEmptyRecycleBinError, "EmptyRecycleBin", clientId);
    }
    return result;
}

ResultCode HardDiskController::EmptyAllRecycleBins(const WChar* clientId) {
    // Every drive is visited, but the first failure is what the caller
    // hears: a later drive's success must not hide it.
    ResultCode result = ResultCode::Success;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::optional<Platform::HostPath> bin;
        // An exception from the lookup is logged and ends the walk with GeneralFailure, whereas a
        // failed deletion below lets the loop go on.
        try {
            bin = ExistingRecycleBin(letter);
        } catch (const Platform::FileSystemError&) {
            LogError(kEmptyRecycleBinError, "EmptyAllRecycleBins", clientId);
            return ResultCode::GeneralFailure;
        } catch (const std::bad_alloc&) {
            LogError(kEmptyRecycleBinError, "EmptyAllRecycleBins", clientId);
            return ResultCode::GeneralFailure;
        }
        // A letter without a usable bin is skipped silently, while EmptyRecycleBin answers
        // NotFound for the same drive.
        if (!bin) {
            continue;
        }
        const ResultCode drive = DeleteFolderRecursive(*bin, false, clientId);
        if (drive != ResultCode::Success) {
            LogError(kEmptyRecycleBinError, "EmptyAllRecycleBins", clientId);
            // Each failed drive is logged, but only the first sets result: if D fails and E
            // succeeds, D's code is returned.
            if (result == ResultCode::Success) {
                result = drive;
            }
        }
    }
    return result;
}

ResultCode HardDiskController::ScanFolderRecursive(const Platform::HostPath& folder,
                                                   bool followLink, FolderInfo& info,
                                                   const WChar* /*clientId*/) {
    Platform::TreeCounts counts;
    try {
        // Counting into a separate TreeCounts leaves info untouched when the scan stops early. Any
        // outcome but Done is reported as NotFound.
        if (Platform::ScanTree(folder, followLink, counts) != Platform::ScanResult::Done) {
            return ResultCode::NotFound;
        }
    } catch (const std::bad_alloc&) {
        return ResultCode::GeneralFailure;
    }
    // The old total is widened before the addition so that the sum can pass the field's limit and
    // then be clamped: 2,147,483,000 + 1,000 is stored as 2,147,483,647. Totals must come in
    // non-negative, as a negative one would be cast to a huge value.
    info.subFolderCount = Clamped32(static_cast<std::uint64_t>(info.subFolderCount) + counts.folders);
    info.fileCount = Clamped32(static_cast<std::uint64_t>(info.fileCount) + counts.files);
    info.sizeInBytes = Clamped64(static_cast<std::uint64_t>(info.sizeInBytes) + counts.bytes);
    return ResultCode::Success;
}

// Turns the exceptions of DeleteTree into GeneralFailure, which is what lets EmptyAllRecycleBins
// carry on with the next drive.
ResultCode HardDiskController::DeleteFolderRecursive(const Platform::HostPath& folder,
                                                     bool removeSelf,
                                                     const WChar* /*clientId*/) {
    try {
        Platform::DeleteTree(folder, removeSelf);
    } catch (const Platform::FileSystemError&) {
        return ResultCode::GeneralFailure;
    } catch (const std::bad_alloc&) {
        return ResultCode::GeneralFailure;
    }
    return ResultCode::Success;
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk
