// Public interface of the disk-space service plug-in, as a service host sees
// it. A host builds against this header alone: the order and signatures of
// the virtual operations below are the binary interface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>

#if defined(_WIN32)
#  if defined(VOLDEX_BUILDING_LIBRARY)
#    define VOLDEX_API __declspec(dllexport)
#  else
#    define VOLDEX_API __declspec(dllimport)
#  endif
#else
#  define VOLDEX_API __attribute__((visibility("default")))
#endif

namespace Orvo::Trellis {

// Sixteen-bit text units of the interface, and literals of them. wchar_t is
// 32-bit outside Windows, so it is used only where it has that width.
#if defined(_WIN32)
using WChar = wchar_t;
#  define WTEXT(text) L##text
#else
using WChar = char16_t;
#  define WTEXT(text) u##text
#endif
static_assert(sizeof(WChar) == 2, "WChar must be a 16-bit unit");

namespace Server::Services {

enum class ResultCode : std::uint32_t {
    Success = 0,
    UnsupportedFunction = 0x20000001,
    GeneralFailure = 0x20000002,
    InvalidJson = 0x20000003,
    InvalidMessage = 0x20000004,
    InvalidDriveLetter = 0x20000005,
    InvalidPath = 0x20000006,
    NotFound = 0x20000007,
};

// Function numbers of ExecuteCommand.
enum class FunctionNumber : std::int32_t {
    GetRecycleBinInfo = 0,
    GetDiskSpaceInfo = 1,
    GetFolderSpaceInfo = 2,
    EmptyRecycleBin = 3,
    EmptyAllRecycleBins = 4,
};

// One record per client; the host holds it as an opaque pointer.
struct ClientContext {
    static constexpr std::size_t kMaxClientIdLength = 64;
    WChar clientId[kMaxClientIdLength + 1];
};

// Completion callback of the host; the plug-in never invokes it.
using CommandCallback = std::function<void(ResultCode result, const WChar* text)>;

class OrvoService {
public:
    virtual ~OrvoService() = default;
    virtual ResultCode CreateClientContext(const WChar* clientId, ClientContext** context) = 0;
    virtual ResultCode ReleaseClientContext(ClientContext** context) = 0;
    // Hands the host a malloc'ed, NUL-terminated response in *outString,
    // to be given back through FreeMemory.
    virtual ResultCode ExecuteCommand(ClientContext* context, std::int32_t functionNumber,
                                      const WChar* message, WChar** outString,
                                      CommandCallback callback) = 0;
    virtual void FreeMemory(void* block) {
        if (block != nullptr) {
            std::free(block);
        }
    }
    virtual void OnServiceStart() {}
    virtual void OnServiceStop() {}
    virtual void OnSessionChange(std::uint32_t /*event*/, std::uint32_t /*sessionId*/) {}
    virtual bool CanUnload() { return true; }
    virtual void OnUnload() {}
};

}  // namespace Server::Services
}  // namespace Orvo::Trellis

extern "C" {
// Exported unmangled; the host owns the object and deletes it.
VOLDEX_API Orvo::Trellis::Server::Services::OrvoService* OrvoCreateService();
using OrvoCreateServiceFunction = Orvo::Trellis::Server::Services::OrvoService* (*)();
}
