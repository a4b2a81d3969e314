#include "src/options.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/messages.h"
#include "src/parseint.h"

int AvailableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return 1;
}

static int ThreadCount(const char* text) {
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 1024)
        Fail(std::string("invalid thread count '") + text + "' (expected 1 to 1024)");
    return (int)v;
}

int ParseScorerOptions(int argc, char** argv, const char* usage, ScorerOptions& opt) {
    int i = 1;
    while (i < argc) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) return i + 1;
        if (strcmp(a, "--help") == 0) {
            printf(usage, argv[0]);
            printf("options (before the positional arguments):\n"
                   "  -t, --threads N  score windows on N threads (default: every CPU this\n"
                   "                   process may run on, here %d); the output is the same\n"
                   "  --help           print this text\n"
                   "  --version        print the version\n",
                   AvailableCpus());
            exit(0);
        }
        if (strcmp(a, "--version") == 0) {
            printf("%s %s\n", ProgramName(), SUITE_VERSION);
            exit(0);
        }
        if (strcmp(a, "-t") == 0 || strcmp(a, "--threads") == 0) {
            if (i + 1 >= argc) Fail(std::string(a) + " needs a thread count");
            opt.threads = ThreadCount(argv[i + 1]);
            i += 2;
            continue;
        }
        if (strncmp(a, "--threads=", 10) == 0) {
            opt.threads = ThreadCount(a + 10);
            ++i;
            continue;
        }
        break;
    }
    return i;
}
