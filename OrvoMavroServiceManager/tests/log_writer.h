// The records that orvo_mavro_log_writer appends, for the program and the
// tests that look for them.
#pragma once

#include <string>

namespace orvo_test {

// Message of record `number` of the writer named `tag`; about as long as
// the library's own records.
inline std::string WriterMessage(const std::string& tag, int number)
{
    return tag + " record " + std::to_string(number) + " " + std::string(60, '.');
}

}  // namespace orvo_test
