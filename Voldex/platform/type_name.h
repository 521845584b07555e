// Readable qualified names of C++ types, as run-time type information
// renders them.
#pragma once

#include <string>
#include <typeinfo>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

// "Orvo::Trellis::...::Voldex" for the type; the mangled name if it cannot
// be demangled.
std::string QualifiedTypeName(const std::type_info& type);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
