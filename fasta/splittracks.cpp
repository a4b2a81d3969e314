#include "fasta/splittracks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "fasta/queryfilenames.h"

void OpenSplitTracks(SplitTracks& t, const char* program, const std::string& dir,
                     const std::vector<std::string>& names, const std::vector<std::string>& headers) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        Fatal(program, dir, 0, std::string("cannot write split tracks here: ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) Fatal(program, dir, 0, "cannot write split tracks here: Not a directory");
    const std::vector<std::string> paths = SplitTrackFileNames(program, dir, names);
    t.on = true;
    t.files.resize(paths.size());
    for (size_t q = 0; q < paths.size(); ++q) {
        OpenOutput(t.files[q], program, paths[q]);
        WriteOutput(t.files[q], headers[q].data(), headers[q].size());
    }
}

void WriteSplitTrack(SplitTracks& t, size_t q, const std::string& text) {
    if (t.on) WriteOutput(t.files[q], text.data(), text.size());
}

void FinishSplitTracks(SplitTracks& t) {
    for (OutputFile& f : t.files) FlushOutput(f);
}

void CommitSplitTracks(SplitTracks& t) {
    for (OutputFile& f : t.files) CommitOutput(f);
}
