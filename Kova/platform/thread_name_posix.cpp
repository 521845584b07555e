// pthread_setname_np: Linux keeps 15 bytes of a thread name and refuses a
// longer one, so the name is cut first.

#include "platform/thread_name.h"

#include <pthread.h>

#include <cstddef>

namespace kova {

namespace {
constexpr std::size_t THREAD_NAME_MAX = 15;
}  // namespace

void set_current_thread_name(const std::string& name) {
    const std::string cut = name.substr(0, THREAD_NAME_MAX);
    (void)pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace kova
