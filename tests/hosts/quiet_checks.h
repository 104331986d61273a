/* check(ok, what) for hosts that print only their failures ("FAIL what")
 * and the count at the end ("N passed, N failed"). */
#ifndef KORVEL_TESTS_QUIET_CHECKS_H
#define KORVEL_TESTS_QUIET_CHECKS_H

#include <stdio.h>

static int passed, failed;

static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAIL %s\n", what);
    }
}

#endif
