#include "skf/main.hpp"

int main(int argc, char** argv) { return skf::run_main(argc, argv); }
