/* Initial-exec TLS of FILLER_BYTES: each loaded copy takes that much of the
 * process's static TLS surplus, which a dlopen'ed library needing static
 * TLS must fit into. */
static __thread char filler[FILLER_BYTES] __attribute__((tls_model("initial-exec"), used));

char *static_tls_filler(void) { return filler; }
