// Linked into every test program: what the leak check at exit (sanitizer build) is to
// leave out, built in, so that every run of a test program knows it: under CTest, run
// by hand, and in the children a test forks, which end through the same check.
// libX11 keeps a few blocks of its input-method and locale set-up after its display
// is closed, for good; it is built without frame pointers, so those blocks' stacks
// stop at its first frame and only the library itself can be named.
extern "C" {

__attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libX11.so\n";
}

// The suppressed blocks are expected: no table of them at every exit.
__attribute__((visibility("default"), used)) const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
}
