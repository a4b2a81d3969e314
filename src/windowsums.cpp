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

// Appends the words both sides hold, in increasing order, from every block of 64: the first
// three of a block are written without a branch on how many there are (a block holds one or
// two where words are sparse, and a loop to the last of them missed its end at every block).
static int* AppendSharedWords(const ScoreSetup& s, const uint64_t* present2, int* next) {
    for (size_t b = 0; b < s.queryPresent.size(); ++b) {
        uint64_t m = s.queryPresent[b] & present2[b];
        const int base = (int)(b * 64);
        for (int j = 0; j < 3; ++j) {
            *next = base + __builtin_ctzll(m | (uint64_t)1 << 63);  // kept only when m holds a word
            next += m != 0;
            m &= m - 1;
        }
        for (; m; m &= m - 1) *next++ = base + __builtin_ctzll(m);
    }
    return next;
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
    // One more for the place AppendSharedWords writes past its last word.
    const size_t room = s.queryWords.size() + s.queryNegative.size() + (negative ? (size_t)s.nvals : 0) + 1;
    if (patched.size() < room) patched.resize(room);
    int* next = patched.data();
    if (blocks2)
        ForSharedWords(s, counts2, present2, [&](int l) { *next++ = l; }, blocks2);
    else
        next = AppendSharedWords(s, present2, next);
    for (int l : s.queryNegative) *next++ = l;
    for (int l = 0; negative && l < s.nvals; ++l)
        if (counts2[l] < 0) *next++ = l;
    t.npatched = (size_t)(next - patched.data());
}

