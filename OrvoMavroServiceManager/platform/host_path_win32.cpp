// On Windows the library's paths are the system's own: they reach the file
// system unchanged, and no setting stands in for the log folder. The
// library holds them as narrow text in UTF-8, so that a folder outside the
// ANSI code page keeps its name (the module folder comes in that form); a
// text that is not valid UTF-8, as an older host or a path-holder file may
// give, is read in the ANSI code page as before. The file calls get the
// UTF-16 form.
#include "platform/host_path.h"

#include <windows.h>

#include <string>

namespace ORVO_MAVRO_SVC_MGR::platform {

namespace {

// "" when the text is not valid in that code page (only UTF-8 is checked).
std::wstring Widen(const std::string& text, UINT codePage, DWORD flags)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

std::optional<std::filesystem::path> HostPath(const std::string& path)
{
    std::wstring wide = Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty()) {
        wide = Widen(path, CP_ACP, 0);
    }
    return std::filesystem::path(wide);
}

LogPlace LogPlaceSettings()
{
    return {};
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform
