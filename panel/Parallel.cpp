#include "panel/Parallel.h"

namespace qelvane::panel {

unsigned defaultThreadCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qelvane::panel
