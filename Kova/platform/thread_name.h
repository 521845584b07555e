#pragma once
// Names the calling thread for debuggers and process listings.

#include <string>

namespace kova {

// Names are cut to this many bytes, the most that every supported system
// keeps.
inline constexpr std::size_t OS_THREAD_NAME_MAX = 15;

// Gives the calling thread `name`, cut to OS_THREAD_NAME_MAX bytes. A name
// the system refuses is ignored: the name is a debugging aid only.
void set_current_thread_name(const std::string& name);

}  // namespace kova
