// Output files that appear whole or not at all: the text goes to a temporary file in the same
// directory ("<name>.tmp.XXXXXX"), renamed to the final name at success. The renames are a
// run's last step: from the first one on, catchable signals are held until the process ends,
// so a run that a signal ends has replaced no output, and one that replaced any replaced all. A run that ends early
// (exit without a commit, a fatal message, any signal whose default action ends the process
// but the program's own faults such as SIGSEGV) removes the temporary file, so an earlier file
// of the final name stays as it was. Signals that were ignored at the start stay ignored, and
// handlers set before (a sanitizer's) stay in place.
#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "common/outputplan.h"  // the checks made before outputs are opened

struct OutputFile {
    const char* program = "";  // names the program in the fatal messages
    std::string path;          // final name (a link's file); "-" for standard output
    std::string shown;         // name in messages: path, or "standard output"
    std::string tempPath;      // empty for a standard stream, a device, a pipe or a socket
    std::FILE* f = nullptr;    // write here until the commit or discard
    int slot = -1;             // entry in the list of temporary files removed at an early end
    int error = 0;             // errno of the last failure (EMFILE: too many output files at once)
    std::string failure;       // the last failure as a message: "cannot create: <reason>"
    // A name ending in ".gz" is written BGZF-compressed (common/bgzfstream), unless this is
    // false (a file of this suite's own that it reads back as written).
    bool gzipByName = true;
};

// Creates the temporary file that replaces `path` at the commit, with the permissions of a file
// made by fopen. Returns false, with error and failure set, when that is impossible.
bool TryCreateOutput(OutputFile& o, const std::string& path);

// Opens the output named on a command line. A standard stream ("-", /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N) is written through the descriptor already open; a character
// device, named pipe or socket is opened (a socket connected) and written in place; a link is
// followed to its file, even one not there yet; a directory is refused; any other name as
// TryCreateOutput, but a file it replaces keeps its permissions. Returns false, with error and
// failure set, when that is impossible.
bool TryOpenOutput(OutputFile& o, const std::string& path);

// Any of these named "*.gz" is written BGZF-compressed when o.gzipByName is set, through a
// stream in o.f that compresses into the file, finished at the commit.

// TryOpenOutput with the program named in messages, fatal on failure.
void OpenOutput(OutputFile& o, const char* program, const std::string& path);

// Whether the output is the null device (by its device numbers, whatever its name): what is
// written there is dropped, so a writer may skip making it.
bool WritesToNullDevice(const OutputFile& o);

// Writes n bytes; fatal on a write error.
void WriteOutput(OutputFile& o, const char* data, size_t n);

// Flushes the written text to the file (no rename yet); fatal on a write error. Lets a run that
// makes two files find a full disk before either takes its final name.
void FlushOutput(OutputFile& o);

// Flushes and closes the file and renames a temporary file to its final name. Returns false,
// with error and failure set and the temporary file removed, if writing, closing or renaming
// failed.
bool TryCommitOutput(OutputFile& o);

// TryCommitOutput, fatal on failure.
void CommitOutput(OutputFile& o);

// Closes the file and removes the temporary file; any file of the final name stays untouched.
void DiscardOutput(OutputFile& o);

// Removes every temporary file not yet renamed; safe in a signal handler. For a run that ends
// without exit() (an _exit after running out of memory).
void RemovePendingOutputs();

#endif
