// SetThreadDescription keeps the whole name. It is looked up at run time:
// older systems and import libraries lack it, and a missing name must not
// stop the program.

#include "platform/thread_name.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

namespace kova {

void set_current_thread_name(const std::string& name) {
    using SetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        const FARPROC found = kernel ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionCall>(reinterpret_cast<void*>(found));
    }();
    if (set_description == nullptr) return;
    try {
        (void)set_description(::GetCurrentThread(), platform::wide_text(name).c_str());
    } catch (const std::system_error&) {
        // Not UTF-8 text: no name.
    }
}

}  // namespace kova
