// File names made from query names, one file per query (bigWig tracks, split bedGraphs).
// Every byte of a name other than A-Z, a-z, 0-9, '.', '_' and '-' becomes '_', so a name
// never reaches another directory and needs no quoting in a shell.
#ifndef QUERYFILENAMES_H
#define QUERYFILENAMES_H

#include <string>
#include <vector>

// The query name with every byte outside [A-Za-z0-9._-] replaced by '_'.
std::string SafeFileName(const std::string& name);

// prefix + SafeFileName(name) + suffix for every query, in query order. Two queries that
// would share a file (equal names, or names that differ only in replaced bytes) are refused
// before anything is written: fatal, naming both queries and the file.
std::vector<std::string> QueryFileNames(const char* program, const std::vector<std::string>& names,
                                        const std::string& prefix, const std::string& suffix);

// The files of --split-tracks DIR (DIR/<query>.bedGraph) and --bigwig PREFIX
// (PREFIX.<query>.bw, or another suffix for a further set of tracks), as QueryFileNames makes
// them.
std::vector<std::string> SplitTrackFileNames(const char* program, const std::string& dir,
                                             const std::vector<std::string>& names);
// The names of the z tracks' bigWigs, <query>.z, as BigWigFileNames takes them.
std::vector<std::string> ZBigWigNames(const std::vector<std::string>& names);

std::vector<std::string> BigWigFileNames(const char* program, const std::string& prefix,
                                         const std::vector<std::string>& names,
                                         const std::string& suffix = ".bw");

#endif
