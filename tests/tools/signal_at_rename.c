/* Preloaded into a program to send it a signal at a chosen moment of its commit: right after
 * its Nth rename() has been done (SIGNAL_AT_RENAME=N; the signal SIGNAL_NUMBER, default
 * SIGTERM). Built by the cases that use it: cc -shared -fPIC -o shim.so this.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
    static int done = 0;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int rc = real(from, to);
    const char* at = getenv("SIGNAL_AT_RENAME");
    const char* sig = getenv("SIGNAL_NUMBER");
    if (at && ++done == atoi(at)) kill(getpid(), sig ? atoi(sig) : SIGTERM);
    return rc;
}
