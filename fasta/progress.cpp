/*
 * Keeps a one-line meter on standard error up to date during a scan. StartProgress decides once
 * whether a meter is shown and records the clock and the input's size; ShowProgress then
 * overwrites the line from the running totals it is handed, and EndProgress puts a closing line in
 * its place. All state sits in the caller's Progress, and with `on` false the later calls return
 * at once.
 */
#include "fasta/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A base count with a unit: 950 b, 12.3 kb, 4.56 Mb, 3.10 Gb.
std::string Bases(double b) {
    char buf[32];
    if (b < 1e3)
        snprintf(buf, sizeof buf, "%.0f b", b);
    else if (b < 1e6)
        snprintf(buf, sizeof buf, "%.1f kb", b / 1e3);
    else if (b < 1e9)
        snprintf(buf, sizeof buf, "%.1f Mb", b / 1e6);
    else
        snprintf(buf, sizeof buf, "%.2f Gb", b / 1e9);
    return buf;
}

std::string Clock(double s) {
    // Rounds to the nearest second, so 3725.6 becomes 3726 and prints as 1:02:06; hours are not
    // wrapped into days.
    const long t = (long)(s + 0.5);
    char buf[32];
    snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

}  // namespace

void StartProgress(Progress& p, const char* program, const std::string& input) {
    p.on = isatty(STDERR_FILENO) == 1;
    p.program = program;
    struct stat st;
    // A failed stat, a pipe or a device leaves the size 0, which costs only the estimate of the
    // total, not the meter.
    const int r = input == "-" ? fstat(STDIN_FILENO, &st) : stat(input.c_str(), &st);
    p.inputSize = r == 0 && S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    p.start = std::chrono::steady_clock::now();
    p.last = p.start - std::chrono::seconds(1);  // the first batch shows at once
}

void ShowProgress(Progress& p, uint64_t basesDone, uint64_t basesRead, uint64_t bytesRead,
                  bool inputDone) {
    if (!p.on) return;
    const auto now = std::chrono::steady_clock::now();
    // `last` moves only when a line is drawn, so calls in quick succession are dropped cheaply.
    if (Seconds(now - p.last) < 0.5) return;
    p.last = now;
    const double elapsed = Seconds(now - p.start);
    const double rate = elapsed > 0 ? basesDone / elapsed : 0;
    std::string line = std::string(p.program) + ": " + Bases((double)basesDone);
    double total = 0;
    // Before the end of input the total is scaled up by file size: 30 Mb of bases from 40 of 100
    // million bytes suggest 75 Mb.
    if (inputDone)
        total = (double)basesRead;
    else if (p.inputSize > 0 && bytesRead > 0)
        total = (double)basesRead * ((double)p.inputSize / (double)bytesRead);
    // An estimate that falls below the bases already done would show more than 100%, so percentage
    // and time left are dropped for that line.
    if (total >= (double)basesDone && total > 0) {
        char pct[32];
        snprintf(pct, sizeof pct, " (%.1f%%)", 100.0 * basesDone / total);
        line += " of " + std::string(inputDone ? "" : "~") + Bases(total) + pct;
    }
    line += ", " + Bases(rate) + "/s";
    if (total >= (double)basesDone && total > 0 && rate > 0)
        line += ", " + Clock((total - (double)basesDone) / rate) + " left";
    // Carriage return, the line, then erase whatever a longer earlier line left.
    fprintf(stderr, "\r%s\033[K", line.c_str());
    fflush(stderr);
}

void EndProgress(Progress& p, uint64_t basesDone) {
    if (!p.on) return;
    const double elapsed = Seconds(std::chrono::steady_clock::now() - p.start);
    fprintf(stderr, "\r%s: %s scanned in %.1f s (%s/s)\033[K\n", p.program,
            Bases((double)basesDone).c_str(), elapsed,
            Bases(elapsed > 0 ? basesDone / elapsed : 0).c_str());
    fflush(stderr);
}
