// Fills per second of a window's Markov background: the scorers' fast fill (normalise, step the
// chain, singular test) for the orders 1 to 5, and the full Genome fill with its matrix
// products and inversion for the orders 1 to 4. Three kinds of count rows:
//   0  the (order+1)-mer counts of a random 5000-base window, 40% GC;
//   1  independent counts 1 .. 60 in every cell;
//   2  sparse counts 0 .. 3 (every context kept nonzero), a chain whose rounded distribution
//      does not settle within 1024 steps at the order 5, so every step is done.
// Run: build/release/bin/markov_fill_bench
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "src/genome.h"
#include "src/markovmodel.h"

namespace {

std::vector<std::vector<int>> Rows(int order, int kind) {
    std::mt19937 rng(12345u + 7u * (unsigned)order + (unsigned)kind);
    const int words = 4 << (2 * order);
    std::vector<std::vector<int>> rows(8, std::vector<int>((size_t)words, 0));
    for (auto& row : rows) {
        if (kind == 0) {
            std::discrete_distribution<int> base({30, 20, 20, 30});  // A C G T
            std::vector<int> seq(5000);
            for (int& b : seq) b = base(rng);
            for (size_t i = 0; i + order < seq.size(); ++i) {
                int w = 0;
                for (int k = 0; k <= order; ++k) w = w * 4 + seq[i + k];
                ++row[w];
            }
        } else {
            std::uniform_int_distribution<int> count(kind == 1 ? 1 : 0, kind == 1 ? 60 : 3);
            for (int& c : row) c = count(rng);
        }
        for (int s = 0; s < words / 4; ++s)  // no zero totals: every fill is valid
            if (row[s * 4] + row[s * 4 + 1] + row[s * 4 + 2] + row[s * 4 + 3] == 0) row[s * 4] = 1;
    }
    return rows;
}

void BM_FastFill(benchmark::State& state) {
    const int order = (int)state.range(0);
    const auto rows = Rows(order, (int)state.range(1));
    MarkovModel m;
    InitMarkovModel(m, order);
    size_t i = 0;
    for (auto _ : state) {
        NormalizeMarkov(m, rows[i++ % rows.size()].data());
        StationaryMarkov(m);
        benchmark::DoNotOptimize(MarkovSingular(m));
        benchmark::DoNotOptimize(m.p.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FastFill)
    ->ArgsProduct({{1, 2, 3, 4, 5}, {0, 1, 2}})
    ->ArgNames({"order", "rows"})
    ->Unit(benchmark::kMicrosecond);

void BM_FullFill(benchmark::State& state) {
    const int order = (int)state.range(0);
    auto rows = Rows(order, (int)state.range(1));
    Genome g(order);
    size_t i = 0;
    for (auto _ : state) {
        g.ReadCounts(rows[i++ % rows.size()].data());
        benchmark::DoNotOptimize(g.p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullFill)
    ->ArgsProduct({{1, 2, 3, 4}, {0}})
    ->ArgNames({"order", "rows"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
