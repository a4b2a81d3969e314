// Output files that appear whole or not at all: the text goes to a temporary file in the same
// directory ("<name>.tmp.XXXXXX"), renamed to the final name at success. A run that ends early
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

// Removes every temporary file not yet renamed; safe in a signal handler. For a run that ends
// without exit() (an _exit after running out of memory).
void RemovePendingOutputs();

// The message of an output that names an input.
extern const char kOutputOverInput[];  // "output would overwrite an input"

// True when writing the output named `output` would destroy one of `inputs`: its name is one
// of theirs, or, for an output that exists as a regular file, it is the same file as an input
// (device and inode, links followed; "-" as an input is standard input). A device or pipe
// such as /dev/null counts only by name; an output that does not exist yet, and "-", never.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs);

// Checks every output against the inputs before anything is read: fatal with
// "<program>: <output>: output would overwrite an input".
void RefuseOutputsOverInputs(const char* program, const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs);

// True when two output names would end in one file: the same existing regular file (links
// followed), or, for names not there yet, the same name in the same directory. "-" (standard
// output) matches only "-"; a device or pipe never matches.
bool SameOutputFile(const std::string& a, const std::string& b);

#endif
