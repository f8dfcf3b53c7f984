// The sanitizer build's options, built into every unit-test program so that a test run by hand
// behaves as it does under CTest. The sanitizer runtimes read these at start-up.

// Leaks fail the program; globals must not be read before they are initialised.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:strict_init_order=1"; }

// The build stops at the first report (-fno-sanitize-recover=all); this says where it stopped.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
