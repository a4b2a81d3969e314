#include "fasta/splittracks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "fasta/queryfilenames.h"

namespace {

// The folders this run made for its split tracks, outermost first; removed (after the files
// not yet renamed) when the run ends before the tracks take their names.
std::vector<std::string>* madeFolders = nullptr;

void RemoveMadeFolders() {
    if (!madeFolders || madeFolders->empty()) return;
    RemovePendingOutputs();
    for (auto it = madeFolders->rbegin(); it != madeFolders->rend(); ++it) rmdir(it->c_str());
}

// Makes `dir` and the folders above it that are missing; fatal, with what it made removed,
// when one cannot be made or a name on the way is not a folder.
void MakeFolders(const char* program, const std::string& dir) {
    if (!madeFolders) {
        madeFolders = new std::vector<std::string>();
        std::atexit(RemoveMadeFolders);
    }
    std::vector<std::string> missing;
    std::string at = dir;
    struct stat st;
    while (!at.empty() && stat(at.c_str(), &st) != 0 && errno == ENOENT) {
        missing.push_back(at);
        size_t slash = at.find_last_of('/');
        while (slash != std::string::npos && slash > 0 && at[slash - 1] == '/') --slash;
        at = slash == std::string::npos ? std::string() : at.substr(0, slash == 0 ? 1 : slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            const std::string why = std::strerror(errno);
            RemoveMadeFolders();
            madeFolders->clear();
            Fatal(program, *it, 0, "cannot make the folder of the split tracks: " + why);
        }
        madeFolders->push_back(*it);
    }
}

}  // namespace

void OpenSplitTracks(SplitTracks& t, const char* program, const std::string& dir,
                     const std::vector<std::string>& names, const std::vector<std::string>& headers) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) Fatal(program, dir, 0, std::string("cannot write split tracks here: ") + std::strerror(errno));
        MakeFolders(program, dir);
    } else if (!S_ISDIR(st.st_mode)) {
        Fatal(program, dir, 0, "cannot write split tracks here: it is a file, not a folder");
    }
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
    // The folders hold the tracks now: they stay however the run ends.
    if (t.on && madeFolders) madeFolders->clear();
}
