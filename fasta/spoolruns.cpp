#include "fasta/spoolruns.h"

#include <algorithm>

void ForEachBlock(const std::vector<HitSpoolReader>& spools, size_t q,
                  const std::function<void(const char*, uint64_t)>& take) {
    std::vector<char> raw;
    for (const HitSpoolReader& r : spools) {
        SpoolRun run;
        for (uint64_t at = r.firstRun; ReadSpoolRun(r, at, run); at = run.next) {
            const char* entries = SpoolEntriesOf(r, run, q, raw);
            if (run.windows > 0) take(entries, run.windows);
        }
    }
}

void PlaceRun(const std::vector<SpoolEvent>& ev, uint64_t n, uint64_t W, uint64_t S, PlaceState& st,
              std::vector<std::string>& names, std::vector<Place>& places) {
    names.assign(1, st.name);
    size_t cur = 0, e = 0;
    uint64_t first = 0;  // the current record's first window in this run
    places.resize(n);
    for (uint64_t i = 0;; ++i) {
        for (; e < ev.size() && ev[e].at == i; ++e) {
            if (ev[e].start) {
                names.push_back(ev[e].name);
                cur = names.size() - 1;
                st.index = 0;
                first = i;
            } else {
                // A window past the record's end: the one window of a record shorter than W,
                // or a record's end window, which ends at its end off the grid of S. Ends grow
                // with the windows, so these are the record's last ones.
                const uint64_t length = ev[e].length;
                for (uint64_t j = i; j > first && places[j - 1].end > length; --j) {
                    if (length > W) places[j - 1].start = length - W;
                    places[j - 1].end = length;
                }
                // (A record without bases has no window to mark.)
                if (i > first) {
                    places[i - 1].last = true;
                    places[i - 1].length = length;
                }
            }
        }
        if (i == n) break;
        Place& p = places[i];
        p.name = cur;
        p.start = st.index * S;
        p.end = p.start + W;
        p.last = false;
        p.length = 0;
        ++st.index;
    }
    st.name = names[cur];
}

void ForEachRun(const std::vector<HitSpoolReader>& spools, uint64_t W, uint64_t S, const RunTake& take, size_t q) {
    PlaceState st;
    std::vector<SpoolEvent> events;
    std::vector<std::string> names;
    std::vector<Place> places;
    std::vector<char> raw;
    for (const HitSpoolReader& r : spools) {
        SpoolRun run;
        for (uint64_t at = r.firstRun; ReadSpoolRun(r, at, run); at = run.next) {
            ReadSpoolEvents(r, run, events);
            PlaceRun(events, run.windows, W, S, st, names, places);
            take(names, places, SpoolEntriesOf(r, run, q, raw), run.windows);
        }
    }
}


TargetSizes SpoolTargetSizes(const std::vector<HitSpoolReader>& spools) {
    TargetSizes sizes;
    std::string name;
    std::vector<SpoolEvent> events;
    for (const HitSpoolReader& r : spools) {
        SpoolRun run;
        for (uint64_t at = r.firstRun; ReadSpoolRun(r, at, run); at = run.next) {
            ReadSpoolEvents(r, run, events);
            for (const SpoolEvent& e : events) {
                if (e.start) name = e.name;
                else AddTargetRecord(sizes, name, e.length);
            }
        }
    }
    return sizes;
}
