// Reporting class names for log records: the qualified name with the word
// class or struct in front, made once per type.
#pragma once

#include <string>
#include <typeinfo>

#include "platform/type_name.h"

namespace Orvo::Trellis::Server::Services {

enum class TypeKeyword { Class, Struct };

template <class T, TypeKeyword keyword = TypeKeyword::Class>
const char* ClassNameOf() {
    static const std::string name =
        std::string(keyword == TypeKeyword::Class ? "class " : "struct ") +
        HardDisk::Platform::QualifiedTypeName(typeid(T));
    return name.c_str();
}

}  // namespace Orvo::Trellis::Server::Services
