/*
 * Turns the queries' word bitmaps around, from words per query to queries per word, and uses the
 * result to keep each query's shared totals current as the window moves. BuildQueryWordSets must
 * fill the sets before CarryQueries reads them through the scratch. The scratch also holds the
 * last window's bitmaps, and their XOR with the new ones gives the words to update. Small
 * differences are applied in place, large ones lead to a rebuild.
 */
#include "src/carriedqueries.h"

#include <algorithm>

#include "src/windowsums.h"

void BuildQueryWordSets(const std::vector<const ScoreSetup*>& setups, QueryWordSets& sets) {
    size_t slots = 0, words = 0;
    sets.weights = WeightRow();
    for (const ScoreSetup* s : setups)
        if (s && s->slot >= 0) {
            if (!sets.weights) sets.weights = s->weights;
            slots = std::max(slots, (size_t)s->slot + 1);
            words = std::max(words, s->queryPresent.size() * 64);
        }
    sets.slots = slots;
    // Rounds up to whole blocks: 64 slots take one block per word, 65 take two.
    sets.stride = (slots + 63) / 64;
    sets.present.assign(words * sets.stride, 0);
    sets.twice.assign(words * sets.stride, 0);
    sets.used.assign(slots, 0);
    sets.bySlot.assign(slots, nullptr);
    for (const ScoreSetup* s : setups) {
        // A query left out here still counts towards the slot total, but its used flag stays 0 and
        // its bySlot entry null. CarryQueries applies one weight row to every slot, so mixed
        // weights would give wrong totals.
        if (!s || s->slot < 0 || s->weights != sets.weights) continue;
        const size_t q = (size_t)s->slot;
        sets.used[q] = 1;
        sets.bySlot[q] = s;
        for (size_t b = 0; b < s->queryPresent.size(); ++b) {
            // For example, bit 3 of block 1 is word 67; with a stride of 2, slot 70 sets bit 6 of
            // present[67 * 2 + 1].
            for (uint64_t m = s->queryPresent[b]; m; m &= m - 1)
                sets.present[(b * 64 + (size_t)__builtin_ctzll(m)) * sets.stride + q / 64] |= uint64_t(1) << (q % 64);
            for (uint64_t m = s->queryTwice[b]; m; m &= m - 1)
                sets.twice[(b * 64 + (size_t)__builtin_ctzll(m)) * sets.stride + q / 64] |= uint64_t(1) << (q % 64);
        }
    }
    // The other combiners sum by classes over the slots that have queries.
    sets.lanes = SlotLanes();
    // The setup in the lowest occupied slot decides for all of them.
    for (const ScoreSetup* s : sets.bySlot)
        if (s) {
            if (s->combiner != Combiner::Geometric) BuildSlotLanes(sets, sets.lanes);
            break;
        }
}

// Calls visit(q) for every query slot q in the `stride` blocks at `bits`.
template <class Visit>
static inline void ForSlots(const uint64_t* bits, size_t stride, Visit visit) {
    for (size_t j = 0; j < stride; ++j)
        for (uint64_t m = bits[j]; m; m &= m - 1) visit(j * 64 + (size_t)__builtin_ctzll(m));
}

void CarryQueries(const ScoreSetup& s, ScoreScratch& t, const uint64_t* present2,
                  const uint64_t* twice2, size_t nclasses) {
    // The first call for a window updates every slot, so calls for the other queries return here.
    if (t.carriedWindow == t.window) return;
    const QueryWordSets& qs = *t.querySets;
    const size_t blocks = s.queryPresent.size(), stride = qs.stride;
    const CompositionClasses& classes = s.tables->classes;
    const WeightRow& w = s.weights;
    // The size test also guards the loop below, which reads the carried bitmaps up to `blocks`.
    bool fresh = t.carriedWindow == 0 || t.carriedPresent.size() != blocks || t.carried.size() != qs.slots;
    if (!fresh) {
        size_t changes = 0;
        for (size_t b = 0; b < blocks; ++b)
            changes += (size_t)__builtin_popcountll(t.carriedPresent[b] ^ present2[b]) +
                       (size_t)__builtin_popcountll(t.carriedTwice[b] ^ twice2[b]);
        // Exactly 1024 changed bits are still applied one by one; 1025 cause a rebuild.
        fresh = changes > 1024;
    }
    if (fresh) {
        t.carried.resize(qs.slots);
        for (CarriedQuery& q : t.carried) {
            q.once.assign(nclasses, 0);
            q.twice.clear();
        }
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = present2[b]; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                const uint32_t c = ClassOfWord(classes, l);
                const int wl = w[l];
                ForSlots(&qs.present[l * stride], stride, [&](size_t q) { t.carried[q].once[c] += wl; });
            }
            for (uint64_t m = twice2[b]; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                const uint32_t c = ClassOfWord(classes, l);
                const int wl = w[l];
                ForSlots(&qs.twice[l * stride], stride, [&](size_t q) {
                    // The loop above added this word's weight because it is present on both sides.
                    // Taking it off leaves only words of cmin 1 in the total.
                    t.carried[q].once[c] -= wl;
                    // Words arrive in ascending order, so the list is sorted without a sort, as
                    // the binary search in the other branch requires.
                    t.carried[q].twice.push_back((uint32_t)l);
                });
            }
        }
    } else {
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = t.carriedPresent[b] ^ present2[b]; m; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                const size_t l = b * 64 + (size_t)bit;
                const uint32_t c = ClassOfWord(classes, l);
                const int64_t wl = (present2[b] >> bit) & 1 ? w[l] : -(int64_t)w[l];
                ForSlots(&qs.present[l * stride], stride, [&](size_t q) { t.carried[q].once[c] += wl; });
            }
        }
        // After the words that came and went: a word that comes twice at once comes, then
        // comes to two.
        for (size_t b = 0; b < blocks; ++b) {
            // With weight 3 and a query holding the word twice, a window count going from 0 to 2
            // adds 3 above and subtracts 3 here, leaving the total unchanged and the word listed.
            for (uint64_t m = t.carriedTwice[b] ^ twice2[b]; m; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                const uint32_t l = (uint32_t)(b * 64 + (size_t)bit);
                const uint32_t c = ClassOfWord(classes, l);
                const bool on = (twice2[b] >> bit) & 1;
                const int64_t wl = w[l];
                ForSlots(&qs.twice[(size_t)l * stride], stride, [&](size_t q) {
                    CarriedQuery& cq = t.carried[q];
                    auto at = std::lower_bound(cq.twice.begin(), cq.twice.end(), l);
                    if (on) {
                        cq.once[c] -= wl;
                        cq.twice.insert(at, l);
                    } else {
                        cq.once[c] += wl;
                        // The word is in the list, because its carried bit was set when the list
                        // was last brought up to date.
                        cq.twice.erase(at);
                    }
                });
            }
        }
    }
    // These copies become the baseline for the next window's XOR, so they are replaced only after
    // all differences have been applied.
    t.carriedPresent.assign(present2, present2 + blocks);
    t.carriedTwice.assign(twice2, twice2 + blocks);
    t.carriedWindow = t.window;
}

