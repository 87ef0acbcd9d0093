#pragma once

namespace koralind::platform {

// The cores this process may run on: its affinity mask, as taskset or a container's cpuset
// narrows it, rather than every core of the machine. At least 1.
int UsableCores();

}  // namespace koralind::platform
