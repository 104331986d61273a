/* A host that loads the library and does nothing else, built twice: once
 * plain, once referring to `environ` itself (as any program that reads its
 * environment that way does) and built so that the executable holds its
 * own copy of that variable (a copy relocation). options_rule.sh shows which of the
 * two lets the heap read MIMALLOC_* options. */
#include <dlfcn.h>
#include <stdio.h>

#ifdef KORVEL_HOST_USES_ENVIRON
extern char **environ;
#endif

int main(int argc, char **argv) {
    void *lib;
#ifdef KORVEL_HOST_USES_ENVIRON
    if (environ == NULL) return 3;
#endif
    if (argc != 2) return 2;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        printf("FAIL %s\n", dlerror());
        return 1;
    }
    return dlsym(lib, "korvel_init") == NULL;
}
