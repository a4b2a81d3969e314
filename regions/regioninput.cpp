// Input files of the region tools.
#include "regions/regioninput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "regions/messages.h"

int OpenRegionInput(RegionInput& in, const std::string& path) {
    in.at = in.end = nullptr;
    if (path != "-") {
        // The reader ends the run when it cannot open a file; the tools name such files in
        // messages of their own, so the file is tried first.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st;
        const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        close(fd);
        if (directory) return EISDIR;
    }
    OpenLineReader(in.reader, path.c_str());
    return 0;
}

void CloseRegionInput(RegionInput& in) {
    CloseLineReader(in.reader);
    in.at = in.end = nullptr;
}

bool NextRegionBlock(RegionInput& in, const char** data, size_t* size) {
    return NextBlock(in.reader, data, size);
}

std::string InputName(const std::string& path) { return TableName(path.c_str()); }

std::string StandardInputTwice(const std::vector<std::string>& inputs) {
    if (std::count(inputs.begin(), inputs.end(), std::string("-")) < 2) return "";
    return Problem("standard input (-) can be named only once");
}
