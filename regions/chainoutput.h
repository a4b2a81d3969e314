// The output of regionmerge --chains.
#ifndef REGIONS_CHAINOUTPUT_H
#define REGIONS_CHAINOUTPUT_H

#include <cstdio>
#include <string>
#include <vector>

#include "regions/chains.h"
#include "regions/regionfile.h"

// The header line of a chain: "> Chain of NAME (f) and NAME (r) with overlap D and NAME (f)
// with overlap D ...\n", the regions in the order of the merged sequence, each with its
// orientation (f as read, r reverse complemented) and, after the first, the bases it shares
// with the one before. Two regions read as "> Merge of" does for a merge.
std::string ChainHeader(const Chain& chain, const std::vector<std::string>& names);

// Writes ">NAME\n" and the coded sequence in letters, then "\n": a region as read.
void WriteRegionRecord(FILE* out, const std::string& name, const std::string& coded);

// Writes one record per chain (its header, its merged sequence in upper case), then every region
// that is in no chain and that no removal action names, as read, in index order.
void WriteChains(FILE* out, const std::vector<Chain>& chains, const std::vector<Action>& actions,
                 const RegionTable& table);

// "<program>: --chains: ..." on standard error: junctions, chains and what was not joined.
std::string ChainSummary(const std::vector<Chain>& chains, const ChainCounts& counts);

#endif
