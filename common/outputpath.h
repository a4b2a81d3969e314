// Where the name of an output leads: a standard stream already open, a file behind links, or a
// name not there yet. Shared by the opening of outputs and the checks made before any is opened.
#ifndef OUTPUTPATH_H
#define OUTPUTPATH_H

#include <string>

// The descriptor a name stands for when it names a stream the program already holds: "-" and
// /dev/stdout (1), /dev/stderr (2), /dev/fd/N, /proc/self/fd/N; -1 for any other name. Such an
// output is written through that descriptor, never reopened (which would truncate a file that
// the shell opened for appending) and never renamed over.
int StandardStreamOf(const std::string& path);

// The path with every symbolic link at its end followed, a link to a file not there yet
// included, so that the file replaced is the link's target, in the target's own folder. A
// relative link is taken from the folder of the link. A loop ends at some name of it, which
// then fails to open.
std::string FollowLinks(const std::string& path);

// The name a path that may not exist yet would be created under: links followed, its folder
// resolved to an absolute path. Empty when the folder cannot be resolved.
std::string WherePathLeads(const std::string& path);

#endif
