// BGZF output: the text cut into blocks of at most 65,280 bytes, each deflated as a gzip member
// of its own that says its size in a "BC" extra field, and an empty member at the end. Every
// gzip reader reads it as one stream (gzip -t, zcat), and tabix can index a sorted track in it.
#ifndef BGZFSTREAM_H
#define BGZFSTREAM_H

#include <cstdio>
#include <string>

// A stream that compresses what is written to it into `under`, and at fclose writes the last
// block and the end-of-file member and closes `under` (fclose fails if any of that fails).
// Returns nullptr, with `under` untouched, when the stream cannot be made.
std::FILE* OpenBgzfStream(std::FILE* under);

// True for a name that asks for compressed output: it ends in ".gz".
bool NamesGzip(const std::string& path);

#endif
