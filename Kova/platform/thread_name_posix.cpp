#include "platform/thread_name.h"

#include <pthread.h>

namespace kova {

void set_current_thread_name(const std::string& name) {
    const std::string cut = name.substr(0, OS_THREAD_NAME_MAX);
    (void)pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace kova
