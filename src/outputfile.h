// Output files that appear whole or not at all: the text goes to a temporary file in the same
// directory, renamed to the final name at success. A run that ends early (a fatal message,
// SIGINT, SIGTERM, SIGHUP) removes the temporary file. "-" writes to standard output; a
// device or named pipe (/dev/null, a FIFO) is written in place; a link is followed to its file.
#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    const char* program = "";  // names the program in messages
    std::string path;          // final name (a link's file); "-" for standard output
    std::string shown;         // name in messages: path, or "stdout"
    std::string tempPath;      // empty for standard output
    std::FILE* f = nullptr;
    int slot = -1;             // entry in the list of temporary files removed at an early end
};

// Creates the temporary file for `path` (fatal when that is impossible), or opens the device or
// pipe, or selects stdout.
void OpenOutput(OutputFile& o, const char* program, const std::string& path);

// Writes n bytes; fatal on a write error.
void WriteOutput(OutputFile& o, const char* data, size_t n);

// Flushes and closes the file and renames it to its final name; fatal on failure.
void CommitOutput(OutputFile& o);

#endif
