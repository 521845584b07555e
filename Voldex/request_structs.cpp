/*
 * Builds request structs from a parsed JSON document, validating while constructing, so an object
 * exists only if its drive letter or path passed. Each constructor first rejects a null document,
 * then reads its one member; a bad value is logged as a warning and leaves as a thrown int result
 * code. The folder check is also callable by itself and reports through its return value instead.
 */
#include "request_structs.h"

#include "class_name.h"
#include "platform/file_system.h"
#include "trace_logger.h"
#include "util_helper.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

namespace {

// Length of the string member as the document holds it, NULs included.
std::size_t MemberLength(const WDocument* document, const WChar* name) {
    // Call only after ParseJsonValue has succeeded for this name: the FindMember result is
    // dereferenced without a test for absence.
    return document->FindMember(name)->value.GetStringLength();
}

void CheckDocument(const WDocument* document, const WChar* clientId) {
    if (UtilHelper::NullChecker({{document, "document"}}, clientId)) {
        throw static_cast<int>(ResultCode::GeneralFailure);
    }
}

[[noreturn]] void Refuse(const char* className, const char* structName, const char* member,
                         const WChar* clientId, ResultCode code) {
    Logging::LogManager::GetLogger()->LogWarning(
        Logging::CreateLoggingData(WTEXT("%S is an invalid value"), clientId), className,
        structName, member);
    // Thrown as int, so a handler for ResultCode would not match it.
    throw static_cast<int>(code);
}

bool IsAsciiLetter(WChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <class Request>
const WChar* ReadDriveLetter(const WDocument* document, const WChar* clientId,
                             const char* structName) {
    CheckDocument(document, clientId);
    const WChar* letter = nullptr;
    // The order matters: the length is read only once parsing succeeded, and letter[0] only once
    // the length is 1. "C" passes; "C:" and "C" followed by a NUL both have length 2 and are
    // refused.
    if (!JsonUtils::ParseJsonValue(document, WTEXT("driveLetter"), &letter, clientId) ||
        MemberLength(document, WTEXT("driveLetter")) != 1 || !IsAsciiLetter(letter[0])) {
        Refuse(ClassNameOf<Request, TypeKeyword::Struct>(), structName, "driveLetter", clientId,
               ResultCode::InvalidDriveLetter);
    }
    return letter;
}

}  // namespace

// Returns 0 for a usable path, 1 when it is empty, has no host form or does not exist, and 2 when
// it exists but is a symbolic link.
int CheckFolderPath(WStringView path) {
    if (path.empty()) {
        return 1;
    }
    const std::optional<Platform::HostPath> hostPath = Platform::ToHostPath(path);
    if (!hostPath || !Platform::PathExists(*hostPath)) {
        return 1;
    }
    return Platform::IsSymbolicLink(*hostPath) ? 2 : 0;
}

GetRecycleBinInfoJson::GetRecycleBinInfoJson(const WDocument* document, const WChar* clientId)
    : driveLetter(ReadDriveLetter<GetRecycleBinInfoJson>(document, clientId,
                                                         "GetRecycleBinInfoJson")) {}

GetDiskSpaceInfoJson::GetDiskSpaceInfoJson(const WDocument* document, const WChar* clientId)
    : driveLetter(ReadDriveLetter<GetDiskSpaceInfoJson>(document, clientId,
                                                        "GetDiskSpaceInfoJson")) {}

EmptyRecycleBinJson::EmptyRecycleBinJson(const WDocument* document, const WChar* clientId)
    : driveLetter(ReadDriveLetter<EmptyRecycleBinJson>(document, clientId,
                                                       "EmptyRecycleBinJson")) {}

GetFolderSpaceInfoJson::GetFolderSpaceInfoJson(const WDocument* document, const WChar* clientId) {
    CheckDocument(document, clientId);
    const WChar* text = nullptr;
    // The view takes the stored length, so a NUL inside the path reaches ToHostPath and is refused
    // there rather than cutting the text short. Links (2) are refused like missing paths (1).
    if (!JsonUtils::ParseJsonValue(document, WTEXT("path"), &text, clientId) ||
        CheckFolderPath(WStringView(text, MemberLength(document, WTEXT("path")))) != 0) {
        Refuse(ClassNameOf<GetFolderSpaceInfoJson, TypeKeyword::Struct>(),
               "GetFolderSpaceInfoJson", "path", clientId, ResultCode::InvalidPath);
    }
    path = text;
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk
