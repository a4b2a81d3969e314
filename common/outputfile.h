// Output files that appear whole or not at all: the text goes to a temporary file in the same
// directory ("<name>.tmp.XXXXXX"), renamed to the final name at success. A run that ends early
// (exit without a commit, a fatal message, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) removes
// the temporary file, so an earlier file of the final name stays as it was. Signals that were
// ignored at the start stay ignored.
#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    const char* program = "";  // names the program in the fatal messages
    std::string path;          // final name (a link's file); "-" for standard output
    std::string shown;         // name in messages: path, or "standard output"
    std::string tempPath;      // empty for standard output, a device or a pipe
    std::FILE* f = nullptr;    // write here until the commit or discard
    int slot = -1;             // entry in the list of temporary files removed at an early end
    int error = 0;             // errno of the last failure (EMFILE: too many output files at once)
    std::string failure;       // the last failure as a message: "cannot create: <reason>"
};

// Creates the temporary file that replaces `path` at the commit, with the permissions of a file
// made by fopen. Returns false, with error and failure set, when that is impossible.
bool TryCreateOutput(OutputFile& o, const std::string& path);

// Opens the output named on a command line: "-" selects stdout, a device or named pipe
// (/dev/null, a FIFO) is written in place, a link is followed to its file, a directory is
// refused; any other name as TryCreateOutput, but a file it replaces keeps its permissions.
// Fatal on failure.
void OpenOutput(OutputFile& o, const char* program, const std::string& path);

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

#endif
