// The output of regionmerge --chains.
#include "regions/chainoutput.h"

#include "regions/messages.h"

namespace {

// The length comes from the string, so an empty one writes nothing and a NUL byte would not cut
// the text short.
void WriteBytes(FILE* out, const std::string& s) { std::fwrite(s.data(), 1, s.size(), out); }

}  // namespace

void WriteRegionRecord(FILE* out, const std::string& name, const std::string& coded) {
    // DecodeSequence turns its argument into letters in place, so it gets a copy and the caller's
    // sequence stays coded.
    std::string letters = coded;
    DecodeSequence(letters);
    std::fputc('>', out);
    WriteBytes(out, name);
    std::fputc('\n', out);
    WriteBytes(out, letters);
    std::fputc('\n', out);
}

std::string ChainHeader(const Chain& chain, const std::vector<std::string>& names) {
    std::string h = "> Chain of ";
    for (size_t i = 0; i < chain.size(); ++i) {
        const ChainLink& link = chain[i];
        if (i > 0) h += " and ";
        h += names[link.region];
        h += link.reversed ? " (r)" : " (f)";
        // The first link has no link before it, so its overlap of 0 is left out: A as read, then C
        // reversed sharing 12 bases, gives "> Chain of A (f) and C (r) with overlap 12".
        if (i > 0) h += " with overlap " + std::to_string(link.overlap);
    }
    return h + "\n";
}

void WriteChains(FILE* out, const std::vector<Chain>& chains, const std::vector<Action>& actions,
                 const RegionTable& table) {
    std::vector<char> alone(table.seqs.size(), 1);
    // Indexes with region1 unchecked, so ValidateActions must have accepted the actions first.
    for (const Action& a : actions)
        if (a.kind == ActionKind::Removal) alone[a.region1] = 0;
    for (const Chain& chain : chains) {
        WriteBytes(out, ChainHeader(chain, table.names));
        std::string merged = ChainSequence(chain, table.seqs);
        // The regions are joined while still coded, as the table holds them, and decoded once
        // afterwards.
        DecodeSequence(merged);
        WriteBytes(out, merged);
        std::fputc('\n', out);
        // Flags are cleared from the chains, not from the merge actions: a region whose junctions
        // were all passed over is in no chain and must still be written below.
        for (const ChainLink& link : chain) alone[link.region] = 0;
    }
    for (size_t i = 0; i < table.seqs.size(); ++i)
        if (alone[i]) WriteRegionRecord(out, table.names[i], table.seqs[i]);
}

std::string ChainSummary(const std::vector<Chain>& chains, const ChainCounts& counts) {
    size_t regions = 0;
    // A chain of k regions has k - 1 junctions, so 5 junctions in 2 chains report 7 regions.
    for (const Chain& c : chains) regions += c.size();
    return Problem("--chains: " + CountOf(counts.junctions, "junction", "junctions") + " joined " +
                   CountOf(regions, "region", "regions") + " into " +
                   CountOf(chains.size(), "chain", "chains") + "; candidate junctions passed over: " +
                   std::to_string(counts.passedOver) +
                   " at an end joined by a longer overlap, " + std::to_string(counts.cycleCuts) +
                   " closing a cycle, " + std::to_string(counts.repeated) +
                   " naming a junction named before (its mirror image), " +
                   std::to_string(counts.unusable) + " naming a region twice or a removed region");
}
