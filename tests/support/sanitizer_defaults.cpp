// Linked into every executable of a sanitizer build: the sanitizers' own
// defaults, so that a test, the fuzzer or a tool stops at the first finding
// and reports leaks however it is started. Options in the environment
// (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still override these.
#define VYX_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

VYX_SANITIZER_HOOK __asan_default_options() { return "detect_leaks=1:halt_on_error=1:abort_on_error=0"; }

VYX_SANITIZER_HOOK __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// Leaks wholly inside the GL driver and its loaders are not ours to mend;
// the file says which and why.
VYX_SANITIZER_HOOK __lsan_default_options() { return "suppressions=" VYX_SANITIZER_SUPPRESSIONS; }
