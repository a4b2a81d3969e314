// Spool files: anonymous temporary files that hold text (or data) until it can be copied to
// its place.
// The file is unlinked as soon as it is made, so nothing is left behind however the run ends.
#ifndef SPOOLFILE_H
#define SPOOLFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/outputfile.h"

// Creates a spool file in $TMPDIR (or /tmp); fatal when that is impossible.
std::FILE* OpenSpool(const char* program);

// Appends n bytes; fatal on a write error.
void WriteSpool(const char* program, std::FILE* spool, const char* data, size_t n);

// Copies the whole spool to `out` and closes it.
void DrainSpool(const char* program, std::FILE* spool, OutputFile& out);

// Reads n bytes at `offset` of a spool into `data` (what was written is flushed first).
void ReadSpoolAt(const char* program, std::FILE* spool, uint64_t offset, char* data, size_t n);

// Copies n bytes at `offset` of a spool to `out`.
void CopySpoolRange(const char* program, std::FILE* spool, uint64_t offset, uint64_t n, OutputFile& out);

#endif
