// Output files that appear whole or not at all. A pending file is written under a temporary
// name in the current directory ("<name>.tmp.XXXXXX") and renamed to its final name at
// success. On a failure, at exit without a commit, or on a fatal signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE) the temporary file is removed, so an earlier file of the final name
// stays as it was. One pending file at a time per process.
#ifndef REGIONS_PENDINGFILE_H
#define REGIONS_PENDINGFILE_H

#include <cstdio>
#include <string>

struct PendingFile {
    FILE* stream = nullptr;  // write here between CreatePendingFile and the commit or discard
    std::string finalName;
    std::string tempName;
    int error = 0;  // errno of the last failure
};

// Creates the temporary file for finalName. Returns false (with file.error) on failure.
bool CreatePendingFile(const std::string& finalName, PendingFile& file);

// Flushes and closes the stream and renames the file to its final name. Returns false (with
// file.error, and the temporary file removed) if writing, closing or renaming failed.
bool CommitPendingFile(PendingFile& file);

// Closes and removes the temporary file; any file of the final name stays untouched.
void DiscardPendingFile(PendingFile& file);

#endif
