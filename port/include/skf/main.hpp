#pragma once

namespace skf {

// The whole of main(): returns the process exit status.
int run_main(int argc, char** argv);

}  // namespace skf
