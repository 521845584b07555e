#pragma once
// Names the calling thread for debuggers and process listings.

#include <string>

namespace kova {

// Gives the calling thread `name`, as much of it as the system keeps: all of
// it where the system keeps long names, the first 15 bytes where it keeps no
// more. A name the system refuses is ignored: the name is a debugging aid
// only.
void set_current_thread_name(const std::string& name);

}  // namespace kova
