// Chains of overlapping regions.
#include "regions/chains.h"

#include <algorithm>
#include <numeric>

#include "regions/combine.h"
#include "regions/regionfile.h"

namespace {

// An end of a region: 2 * region for its start as read, 2 * region + 1 for its end. Region
// indices are below 2^31, so an end fits 32 bits.
using End = uint32_t;

// 24 bytes: there is one per merge action.
struct Candidate {
    End u = 0, v = 0;      // u < v
    int32_t overlap = 0;   // at most a region's length, which is an int
    uint64_t order = 0;    // place in the action file
};

// Union-find over regions, to tell a junction that would close a cycle.
struct Components {
    std::vector<uint32_t> parent;
    explicit Components(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t Find(uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
};

const End kFree = UINT32_MAX;

}  // namespace

ActionResult FindChains(const std::vector<Action>& actions, const std::vector<std::string>& seqs,
                        std::vector<Chain>& chains, ChainCounts& counts) {
    chains.clear();
    counts = ChainCounts();
    const size_t n = seqs.size();
    std::vector<char> removed(n, 0);
    for (const Action& a : actions)
        if (a.kind == ActionKind::Removal) removed[a.region1] = 1;

    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<size_t>(std::count_if(
        actions.begin(), actions.end(), [](const Action& a) { return a.kind == ActionKind::Merge; })));
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        if (a.kind != ActionKind::Merge) continue;
        if (!OverlapHolds(seqs[a.region1], a.orientation1, seqs[a.region2], a.orientation2,
                          a.overlap)) {
            ActionResult r;
            r.ok = false;
            r.message = "Found inconsistency between specs file and regions\nAborting...\n";
            return r;
        }
        if (a.region1 == a.region2 || removed[a.region1] || removed[a.region2]) {
            ++counts.unusable;
            continue;
        }
        // The left region meets the junction with its end as read when taken as read, the
        // right region with its start.
        const End left = 2 * End(a.region1) + (a.orientation1 == 'f' ? 1 : 0);
        const End right = 2 * End(a.region2) + (a.orientation2 == 'f' ? 0 : 1);
        candidates.push_back({std::min(left, right), std::max(left, right),
                              static_cast<int32_t>(a.overlap), i});
    }
    // The same junction named twice (an action and its mirror image) counts once, as first named.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.u != y.u) return x.u < y.u;
        if (x.v != y.v) return x.v < y.v;
        if (x.overlap != y.overlap) return x.overlap < y.overlap;
        return x.order < y.order;
    });
    size_t kept = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (kept > 0 && candidates[kept - 1].u == candidates[i].u &&
            candidates[kept - 1].v == candidates[i].v &&
            candidates[kept - 1].overlap == candidates[i].overlap) {
            ++counts.repeated;
            continue;
        }
        candidates[kept++] = candidates[i];
    }
    candidates.resize(kept);
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.overlap != y.overlap ? x.overlap > y.overlap : x.order < y.order;
    });

    std::vector<End> partner(2 * n, kFree);
    std::vector<int32_t> shared(2 * n, 0);
    Components components(n);
    for (const Candidate& c : candidates) {
        if (partner[c.u] != kFree || partner[c.v] != kFree) {
            ++counts.passedOver;
            continue;
        }
        const uint32_t a = components.Find(static_cast<uint32_t>(c.u / 2));
        const uint32_t b = components.Find(static_cast<uint32_t>(c.v / 2));
        if (a == b) {
            ++counts.cycleCuts;
            continue;
        }
        components.parent[a] = b;
        partner[c.u] = c.v;
        partner[c.v] = c.u;
        shared[c.u] = shared[c.v] = c.overlap;
        ++counts.junctions;
    }

    // The first region of a chain met in index order is its lowest: the chain is walked with it
    // as read, first back to the chain's free end, then forward from there.
    std::vector<char> placed(n, 0);
    for (size_t r = 0; r < n; ++r) {
        if (placed[r] || (partner[2 * r] == kFree && partner[2 * r + 1] == kFree)) continue;
        End at = 2 * End(r);  // the end of the current region that faces the chain's start
        while (partner[at] != kFree) at = partner[at] ^ 1;
        Chain chain;
        int32_t overlap = 0;
        for (;;) {
            ChainLink link;
            link.region = static_cast<uint32_t>(at / 2);
            link.reversed = (at & 1) != 0;  // a region entered at its end runs backwards
            link.overlap = overlap;
            placed[link.region] = 1;
            chain.push_back(link);
            const End out = at ^ 1;
            if (partner[out] == kFree) break;
            overlap = shared[out];
            at = partner[out];
        }
        chains.push_back(std::move(chain));
    }
    return ActionResult();
}

std::string ChainSequence(const Chain& chain, const std::vector<std::string>& seqs) {
    std::string merged;
    for (const ChainLink& link : chain) {
        const std::string& s = seqs[link.region];
        if (link.reversed) merged.append(ReverseComplement(s), static_cast<size_t>(link.overlap),
                                         std::string::npos);
        else merged.append(s, static_cast<size_t>(link.overlap), std::string::npos);
    }
    return merged;
}
