#include "common/outofmemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "common/messages.h"
#include "common/outputfile.h"

namespace {

// Made at start-up: once memory has run out, nothing may be allocated to say so.
char gMessage[512];
int gFd = 2;

void OnOutOfMemory() {
    std::fflush(stdout);  // lines already printed stay printed
    ssize_t ignored = write(gFd, gMessage, std::strlen(gMessage));
    (void)ignored;
    RemovePendingOutputs();
    // _exit, not exit: other threads may still be running, and destructors must not run under them.
    _exit(1);
}

}  // namespace

void ExitWhenOutOfMemory(int fd) {
    gFd = fd;
    std::snprintf(gMessage, sizeof gMessage, "%s: out of memory\n", ProgramName());
    std::set_new_handler(OnOutOfMemory);
}
