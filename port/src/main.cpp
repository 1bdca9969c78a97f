#include "skf/main.hpp"

namespace skf {

int run_main(int, char**) { return 0; }

}  // namespace skf
