#include "src/carriedqueries.h"

#include <algorithm>

#include "src/compositionclass.h"
#include "src/windowsums.h"

void BuildQueryWordSets(const std::vector<const ScoreSetup*>& setups, QueryWordSets& sets) {
    size_t slots = 0, words = 0;
    sets.weights = nullptr;
    for (const ScoreSetup* s : setups)
        if (s && s->slot >= 0) {
            if (!sets.weights) sets.weights = s->weights;
            slots = std::max(slots, (size_t)s->slot + 1);
            words = std::max(words, s->queryPresent.size() * 64);
        }
    sets.slots = slots;
    sets.stride = (slots + 63) / 64;
    sets.present.assign(words * sets.stride, 0);
    sets.twice.assign(words * sets.stride, 0);
    sets.used.assign(slots, 0);
    for (const ScoreSetup* s : setups) {
        if (!s || s->slot < 0 || s->weights != sets.weights) continue;
        const size_t q = (size_t)s->slot;
        sets.used[q] = 1;
        for (size_t b = 0; b < s->queryPresent.size(); ++b) {
            for (uint64_t m = s->queryPresent[b]; m; m &= m - 1)
                sets.present[(b * 64 + (size_t)__builtin_ctzll(m)) * sets.stride + q / 64] |= uint64_t(1) << (q % 64);
            for (uint64_t m = s->queryTwice[b]; m; m &= m - 1)
                sets.twice[(b * 64 + (size_t)__builtin_ctzll(m)) * sets.stride + q / 64] |= uint64_t(1) << (q % 64);
        }
    }
    sets.start.assign(words + 1, 0);
    sets.holders.clear();
    for (size_t l = 0; l < words; ++l) {
        for (size_t j = 0; j < sets.stride; ++j)
            for (uint64_t m = sets.present[l * sets.stride + j]; m; m &= m - 1)
                sets.holders.push_back((uint32_t)(j * 64 + (size_t)__builtin_ctzll(m)));
        sets.start[l + 1] = (uint32_t)sets.holders.size();
    }
}

// Calls visit(q) for every query slot q in the `stride` blocks at `bits`.
template <class Visit>
static inline void ForSlots(const uint64_t* bits, size_t stride, Visit visit) {
    for (size_t j = 0; j < stride; ++j)
        for (uint64_t m = bits[j]; m; m &= m - 1) visit(j * 64 + (size_t)__builtin_ctzll(m));
}

void CarryQueries(const ScoreSetup& s, ScoreScratch& t, const uint64_t* present2,
                  const uint64_t* twice2, const CompositionClasses& classes, bool classMajor) {
    if (t.carriedWindow == t.window) return;
    const QueryWordSets& qs = *t.querySets;
    const size_t blocks = s.queryPresent.size(), stride = qs.stride, nclasses = classes.first.size();
    const uint32_t* classOf = classes.classOf.data();
    // Without weights (the whole profile) every word counts 1.
    const int* weights = s.weights;
    auto weightOf = [&](size_t l) { return weights ? weights[l] : 1; };
    // Slot q's total of class c, all slots in one block: at q * nclasses + c, or class by class
    // at c * slots + q.
    const size_t slots = qs.slots;
    auto slotClass = [&](size_t q, uint32_t c) { return classMajor ? c * slots + q : q * nclasses + c; };
    int64_t* once = t.carriedOnce.data();
    const uint32_t* holders = qs.holders.data();
    bool fresh = t.carriedWindow == 0 || t.carriedPresent.size() != blocks || t.carried.size() != qs.slots ||
                 t.carriedOnce.size() != qs.slots * nclasses || t.carriedClassMajor != classMajor;
    if (!fresh) {
        size_t changes = 0;
        for (size_t b = 0; b < blocks; ++b)
            changes += (size_t)__builtin_popcountll(t.carriedPresent[b] ^ present2[b]) +
                       (size_t)__builtin_popcountll(t.carriedTwice[b] ^ twice2[b]);
        fresh = changes > 1024;
    }
    if (fresh) {
        t.carried.resize(qs.slots);
        for (CarriedQuery& q : t.carried) q.twice.clear();
        t.carriedOnce.assign(qs.slots * nclasses, 0);
        once = t.carriedOnce.data();
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = present2[b]; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                const uint32_t c = classOf[l];
                const int wl = weightOf(l);
                for (uint32_t e = qs.start[l], end = qs.start[l + 1]; e < end; ++e) once[slotClass(holders[e], c)] += wl;
            }
            for (uint64_t m = twice2[b]; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                const uint32_t c = classOf[l];
                const int wl = weightOf(l);
                ForSlots(&qs.twice[l * stride], stride, [&](size_t q) {
                    once[slotClass(q, c)] -= wl;
                    t.carried[q].twice.push_back((uint32_t)l);
                });
            }
        }
    } else {
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = t.carriedPresent[b] ^ present2[b]; m; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                const size_t l = b * 64 + (size_t)bit;
                const uint32_t c = classOf[l];
                const int64_t wl = (present2[b] >> bit) & 1 ? weightOf(l) : -(int64_t)weightOf(l);
                for (uint32_t e = qs.start[l], end = qs.start[l + 1]; e < end; ++e) once[slotClass(holders[e], c)] += wl;
            }
        }
        // After the words that came and went: a word that comes twice at once comes, then
        // comes to two.
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = t.carriedTwice[b] ^ twice2[b]; m; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                const uint32_t l = (uint32_t)(b * 64 + (size_t)bit);
                const uint32_t c = classOf[l];
                const bool on = (twice2[b] >> bit) & 1;
                const int64_t wl = weightOf(l);
                ForSlots(&qs.twice[(size_t)l * stride], stride, [&](size_t q) {
                    CarriedQuery& cq = t.carried[q];
                    auto at = std::lower_bound(cq.twice.begin(), cq.twice.end(), l);
                    if (on) {
                        once[slotClass(q, c)] -= wl;
                        cq.twice.insert(at, l);
                    } else {
                        once[slotClass(q, c)] += wl;
                        cq.twice.erase(at);
                    }
                });
            }
        }
    }
    t.carriedPresent.assign(present2, present2 + blocks);
    t.carriedTwice.assign(twice2, twice2 + blocks);
    t.carriedWindow = t.window;
    t.carriedClassMajor = classMajor;
}

