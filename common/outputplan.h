// Checks made on every output a run will write before any input is scanned or any output is
// made: none may land on an input, no two may be one file, and those that need a file of their
// own (a bigWig seeks back into its header) must be one.
#ifndef OUTPUTPLAN_H
#define OUTPUTPLAN_H

#include <string>
#include <vector>

// The message of an output that names an input.
extern const char kOutputOverInput[];  // "output would overwrite an input"

struct PlannedOutput {
    std::string path;
    std::string what;         // what it holds, for messages: "the bedGraph (-o)"
    bool fileOnly = false;    // must be a regular file or not there yet
};

// Fatal, naming the output, when an output would write over one of `inputs` (OutputIsAnInput),
// when two outputs would be one file (SameOutputFile), or when a fileOnly output is a device,
// pipe, socket, directory or standard stream. Time and memory grow with the number of outputs,
// not with its square, so one output per query costs little for thousands of queries.
void RefuseClashingOutputs(const char* program, const std::vector<PlannedOutput>& outputs,
                           const std::vector<std::string>& inputs);

// The same for outputs that hold nothing worth naming: "<program>: <output>: output would
// overwrite an input".
void RefuseOutputsOverInputs(const char* program, const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs);

// True when writing the output named `output` would destroy one of `inputs`: its name is one
// of theirs, or it is, or leads to (a standard stream such as "-" or /dev/stdout: the file the
// stream writes), the same regular file as an input (device and inode, links followed; "-" as
// an input is standard input). A device, pipe or socket named by path counts only by name; an
// output that does not exist yet never.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs);

// True when two output names would end in one file: the same existing file or pipe (links
// followed; a standard stream counts as what it writes to), or, for names not there yet, the
// same name in the same folder. A character device named by path (/dev/null) never matches:
// each output writes into it in place and loses nothing of the other.
bool SameOutputFile(const std::string& a, const std::string& b);

#endif
