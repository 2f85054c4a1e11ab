// Linked into the test programs of the sanitizer builds only. SDL loads the GL and EGL
// libraries, and through them Mesa's software driver, with dlopen and unloads them again when
// its video system closes. What those libraries still hold at exit then lies in unmapped
// memory: the leak checker reports every such block as leaked with a stack ending in an
// "<unknown module>", and ThreadSanitizer cannot name the code of a report. A dlclose that
// keeps every library loaded (this definition comes before libc's) leaves them readable until
// the checks at exit have run.
extern "C" int dlclose(void*) {
    return 0;
}
