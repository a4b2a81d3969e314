// Options the scorers take before their positional arguments.
#ifndef OPTIONS_H
#define OPTIONS_H

struct ScorerOptions {
    int threads = 0;  // 0: every CPU this process may run on
};

// Consumes leading options (-t N, --threads N, --help, --version, --) and returns the index
// of the first positional argument. --help prints `usage` (a printf format taking argv[0]) and
// the options, then exits 0.
int ParseScorerOptions(int argc, char** argv, const char* usage, ScorerOptions& opt);

// The CPUs this process may run on.
int AvailableCpus();

#endif
