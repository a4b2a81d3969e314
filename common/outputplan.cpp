#include "common/outputplan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>
#include <unordered_set>

#include "common/fatal.h"
#include "common/outputpath.h"

const char kOutputOverInput[] = "output would overwrite an input";

namespace {

std::string InodeKey(const struct stat& st) {
    return "i" + std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino);
}

// What writing to a name reaches, as a key that two names share when they would write one
// file.
struct OutputTarget {
    std::string key;         // empty: never one file with another (a device named by path)
    bool regular = false;    // an existing regular file (through a stream or by name)
    bool fileOnlyOk = true;  // a regular file or a name not there yet
};

OutputTarget TargetOf(const std::string& path) {
    OutputTarget t;
    struct stat st;
    const int fd = StandardStreamOf(path);
    if (fd >= 0) {
        t.fileOnlyOk = false;
        if (fstat(fd, &st) != 0) return t;
        t.regular = S_ISREG(st.st_mode);
        // Two names of one terminal or /dev/null each write their own descriptor: the same
        // descriptor only is one output.
        t.key = S_ISCHR(st.st_mode) ? "d" + std::to_string(fd) : InodeKey(st);
        return t;
    }
    if (stat(path.c_str(), &st) == 0) {
        t.regular = S_ISREG(st.st_mode);
        t.fileOnlyOk = t.regular;
        if (!S_ISCHR(st.st_mode) && !S_ISDIR(st.st_mode)) t.key = InodeKey(st);
        return t;
    }
    const std::string where = WherePathLeads(path);
    t.key = "p" + (where.empty() ? path : where);
    return t;
}

// The inputs as names and as the files they are.
struct InputSet {
    std::unordered_set<std::string> names, files;
};

InputSet InputsOf(const std::vector<std::string>& inputs) {
    InputSet s;
    for (const std::string& in : inputs) {
        s.names.insert(in);
        struct stat st;
        if (in == "-" ? fstat(STDIN_FILENO, &st) == 0 : stat(in.c_str(), &st) == 0) s.files.insert(InodeKey(st));
    }
    return s;
}

bool LandsOnInput(const std::string& output, const OutputTarget& t, const InputSet& inputs) {
    if (output != "-" && inputs.names.count(output)) return true;
    return t.regular && inputs.files.count(t.key);
}

std::string Shown(const std::string& path) { return path == "-" ? "standard output" : path; }

}  // namespace

void RefuseClashingOutputs(const char* program, const std::vector<PlannedOutput>& outputs,
                           const std::vector<std::string>& inputs) {
    const InputSet in = InputsOf(inputs);
    std::unordered_map<std::string, size_t> owner;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const PlannedOutput& o = outputs[i];
        const OutputTarget t = TargetOf(o.path);
        if (LandsOnInput(o.path, t, in)) Fatal(program, Shown(o.path), 0, kOutputOverInput);
        if (o.fileOnly && !t.fileOnlyOk)
            Fatal(program, Shown(o.path), 0, "cannot write " + o.what + " here: not a regular file");
        if (t.key.empty()) continue;
        const auto seen = owner.emplace(t.key, i);
        if (!seen.second)
            Fatal(program, Shown(o.path), 0,
                  o.what + " and " + outputs[seen.first->second].what + " would be the same file");
    }
}

void RefuseOutputsOverInputs(const char* program, const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs) {
    const InputSet in = InputsOf(inputs);
    for (const std::string& out : outputs)
        if (LandsOnInput(out, TargetOf(out), in)) Fatal(program, Shown(out), 0, kOutputOverInput);
}

bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
    return LandsOnInput(output, TargetOf(output), InputsOf(inputs));
}

bool SameOutputFile(const std::string& a, const std::string& b) {
    const OutputTarget ta = TargetOf(a), tb = TargetOf(b);
    return !ta.key.empty() && ta.key == tb.key;
}
