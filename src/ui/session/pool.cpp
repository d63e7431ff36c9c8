#include "ui/session/pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvalith::ui {

void lower_this_thread_priority()
{
    // On Linux the nice value belongs to the thread, named by its id.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 10);
}

} // namespace corvalith::ui
