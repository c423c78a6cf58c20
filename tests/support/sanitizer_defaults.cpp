// Linked into every executable of a sanitizer build: the sanitizers' own
// defaults, so that a test, the fuzzer or a tool stops at the first finding
// and reports leaks however it is started. Options in the environment
// (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still override these.
#define VYX_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

// The runtime's hook on __tls_get_addr guesses the size of a thread's
// dynamic TLS block from a header that this C library no longer writes: when
// a block happens to start 16 bytes past a page (the shader compiler's does,
// depending on what the process allocated before), the guess is garbage and
// the leak check crashes reading it. Without the hook the blocks are still
// scanned, as heap blocks reached from the thread's static TLS.
VYX_SANITIZER_HOOK __asan_default_options() {
  return "detect_leaks=1:halt_on_error=1:abort_on_error=0:intercept_tls_get_addr=0";
}

VYX_SANITIZER_HOOK __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// Leaks wholly inside the GL driver and its loaders are not ours to mend;
// the file says which and why.
VYX_SANITIZER_HOOK __lsan_default_options() { return "suppressions=" VYX_SANITIZER_SUPPRESSIONS; }
