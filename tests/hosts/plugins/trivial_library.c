/* The smallest library with a constructor: what loading any library costs
 * in stack, the yardstick for korvel's (stack_host --measure). */
static int loaded;

__attribute__((constructor)) static void on_load(void) { loaded = 1; }

int trivial_library_loaded(void) { return loaded; }
