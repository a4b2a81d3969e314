// The parts the paths of the window score share: the values kept for a window, the window's
// words held twice, and the words whose cmin is not 0.
#include "src/windowsums.h"

bool Kept(ScoreScratch& t, KeptWindowValues::What what, double positions, const WeightRow& weights) {
    KeptWindowValues& k = t.kept;
    if (t.window != 0 && k.window == t.window && k.what == what && k.positions == positions &&
        k.weights == weights)
        return true;
    k.window = t.window;
    k.what = what;
    k.positions = positions;
    k.weights = weights;
    return false;
}

const uint64_t* WindowTwice(ScoreScratch& t, const int* counts2, size_t blocks, int nvals) {
    if (!t.keepWordValues || t.window == 0) return nullptr;
    if (t.twiceWindow == t.window && t.twice2.size() == blocks) return t.twice2.data();
    t.twiceWindow = t.window;
    t.twice2.assign(blocks, 0);
    MarkCountsAbove(counts2, nvals, 1, t.twice2.data());
    return t.twice2.data();
}

void CollectPatched(const ScoreSetup& s, const int* counts2, const uint64_t* present2,
                    ScoreScratch& t) {
    std::vector<int>& patched = t.patchedWords;
    bool negative = false;
    const uint64_t* blocks2 = present2 ? t.windowBlocks : nullptr;
    if (present2 == nullptr) {
        negative = PresentWords(counts2, s.nvals, t.present2);
        present2 = t.present2.data();
    }
    // Room for every query word, every word with a negative query count and, when the window
    // has negative counts, every word.
    // Kept at its largest size (growing it would clear what it holds): t.npatched counts.
    const size_t room = s.queryWords.size() + s.queryNegative.size() + (negative ? (size_t)s.nvals : 0);
    if (patched.size() < room) patched.resize(room);
    int* next = patched.data();
    ForSharedWords(s, counts2, present2, [&](int l) { *next++ = l; }, blocks2);
    for (int l : s.queryNegative) *next++ = l;
    for (int l = 0; negative && l < s.nvals; ++l)
        if (counts2[l] < 0) *next++ = l;
    t.npatched = (size_t)(next - patched.data());
}

