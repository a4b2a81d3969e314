// The table scan of the three scorers: reads the window table and its background table row
// by row, judges each window and prints one line per window, in window order, on any number
// of threads.
#ifndef WINDOWSCAN_H
#define WINDOWSCAN_H

#include "src/windowjudge.h"

// Scans the windows and returns the exit status. Writes the progress lines of both tables.
int ScanWindows(const ScanSetup& setup, const char* file2, const char* bkgfile2);

#endif
