// Where the region tools print their console lines.
#include "regions/console.h"

namespace {
bool toStandardError = false;
}

FILE* Console() { return toStandardError ? stderr : stdout; }

void KeepConsoleOffOutput(const std::string& output) {
    if (output == "-") toStandardError = true;
}
