// Progress of a long scan on standard error: bases done, rate and time left, rewritten in
// place at most twice a second. Only when standard error is a terminal; silent otherwise.
#ifndef PROGRESS_H
#define PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

struct Progress {
    bool on = false;
    const char* program = "";
    uint64_t inputSize = 0;  // bytes of the input file; 0 when unknown (a pipe)
    std::chrono::steady_clock::time_point start, last;
};

// Turns the meter on when standard error is a terminal. `input` names the scanned file
// ("-": standard input), whose size lets the meter estimate the bases still to come.
void StartProgress(Progress& p, const char* program, const std::string& input);

// Bases scanned so far; bases in the records read so far, from `bytesRead` bytes of the
// input; `inputDone` once the input has been read to its end.
void ShowProgress(Progress& p, uint64_t basesDone, uint64_t basesRead, uint64_t bytesRead,
                  bool inputDone);

// The closing line: bases scanned, time and rate.
void EndProgress(Progress& p, uint64_t basesDone);

#endif
