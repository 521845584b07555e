// Both builds use g++ and its Itanium C++ ABI, on Linux and on Windows
// alike, so one demangler serves both.
#include "platform/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

std::string QualifiedTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
