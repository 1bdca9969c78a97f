// The entry point of a layer check: the executable only has to link.
int main() { return 0; }
