// Linked into every fuzz target. Each input frees everything it allocated, so
// a freed block only needs to stay poisoned for a few inputs to catch a use
// after free; ASan's default of 256 MB of quarantined blocks makes every
// allocation of a busy parser fault in fresh pages and halves the fuzzer's speed.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }
