// Where the region tools print their console lines (progress, pairs found, messages of fixed
// text): standard output, or standard error once the data themselves go to standard output.
#ifndef REGIONS_CONSOLE_H
#define REGIONS_CONSOLE_H

#include <cstdio>
#include <string>

FILE* Console();

// Sends the console lines to standard error from now on when output is "-" (standard output).
void KeepConsoleOffOutput(const std::string& output);

#endif
