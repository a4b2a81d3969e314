/*
 * Works out where writing to a name would end up, without opening or creating anything. Stream
 * names are matched as text and give a descriptor. Other names go through the file system: links
 * are followed hop by hop, and a name not there yet is resolved through its folder.
 */
#include "common/outputpath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// N of a name that is "<prefix>N" with N all digits; -1 otherwise.
int DescriptorAfter(const std::string& path, const std::string& prefix) {
    // At most nine digits, so the sum below stays within int (999999999 fits); a prefix with
    // nothing after it is no descriptor.
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() ||
        path.size() - prefix.size() > 9)
        return -1;
    int fd = 0;
    for (size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return -1;
        fd = fd * 10 + (path[i] - '0');
    }
    return fd;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int StandardStreamOf(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        const int fd = DescriptorAfter(path, prefix);
        if (fd >= 0) return fd;
    }
    return -1;
}

std::string FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> buf(PATH_MAX);
        const ssize_t n = readlink(at.c_str(), buf.data(), buf.size());
        // readlink cuts a long target silently, so a full buffer counts as failure and the link's
        // own name is returned.
        if (n <= 0 || (size_t)n >= buf.size()) return at;
        std::string to(buf.data(), (size_t)n);
        // A link "a/b" to "c" leads to "a/c"; a bare link name is already relative to the working
        // directory.
        if (to[0] != '/' && at.find('/') != std::string::npos) to = FolderOf(at) + "/" + to;
        at = to;
    }
    return at;
}

std::string WherePathLeads(const std::string& path) {
    const std::string at = FollowLinks(path);
    // realpath needs the whole path to exist; otherwise only the last part may be missing, and its
    // folder is resolved instead.
    if (char* real = realpath(at.c_str(), nullptr)) {
        std::string r = real;
        std::free(real);
        return r;
    }
    const size_t slash = at.rfind('/');
    const std::string base = slash == std::string::npos ? at : at.substr(slash + 1);
    char* real = realpath(FolderOf(at).c_str(), nullptr);
    if (!real) return "";
    std::string r = std::string(real) + "/" + base;
    std::free(real);
    return r;
}
