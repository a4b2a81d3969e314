#include "fasta/printedvalues.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kFew = 20;      // distinct printed values at or below which the run may warn
constexpr size_t kBound = 1000;  // distinct values counted at most, at each number of decimals
constexpr int kMostDigits = 17;

// 10^d, exact for these d (as std::pow gives them), without a call for every window.
constexpr double kTens[kMostDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                           1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// The printed value in units of its last decimal; false when too large to be told apart so.
bool Units(double v, int digits, int64_t& out) {
    const double ten = digits >= 0 && digits <= kMostDigits ? kTens[digits] : std::pow(10.0, digits);
    const double x = std::nearbyint(v * ten);
    if (!(std::fabs(x) < 9e18)) return false;
    out = (int64_t)x;
    return true;
}

}  // namespace

void StartPrintedValues(PrintedValues& p, int digits) {
    p = PrintedValues();
    p.digits = digits;
    p.more.resize((size_t)std::max(0, kMostDigits - digits));
}

void AddPrintedValue(PrintedValues& p, double score) {
    if (p.enough || !std::isfinite(score)) return;
    int64_t u;
    if (!Units(score, p.digits, u)) {
        p.enough = true;  // values this large print apart
        return;
    }
    ++p.windows;
    ++p.printed[u];
    if (p.printed.size() > kFew) {
        p.enough = true;
        p.printed.clear();
        p.more.clear();
        return;
    }
    for (size_t i = 0; i < p.more.size(); ++i)
        if (p.more[i].size() < kBound && Units(score, p.digits + 1 + (int)i, u)) p.more[i].insert(u);
}

std::string PrintedValuesWarning(const PrintedValues& p, const std::string& name) {
    if (p.enough || p.more.empty() || p.windows < 10 * kFew) return "";
    const size_t most = p.more.back().size();
    // Worth saying only where more decimals tell ten times as many values apart.
    if (most < 10 * p.printed.size()) return "";
    size_t pick = 0;
    while (p.more[pick].size() * 10 < most * 9) ++pick;
    uint64_t shared = 0;
    for (const auto& v : p.printed) shared = std::max(shared, v.second);
    const size_t told = p.more[pick].size();
    return "query '" + name + "': its " + std::to_string(p.windows) + " scored windows print as " +
           std::to_string(p.printed.size()) + (p.printed.size() == 1 ? " value" : " distinct values") + " with " + std::to_string(p.digits) +
           " decimals" +
           (p.printed.size() > 1 ? " (" + std::to_string(shared) + " of them as one value)" : std::string()) + "; --digits " +
           std::to_string(p.digits + 1 + (int)pick) + " tells " + (told >= kBound ? "at least " : "") +
           std::to_string(told) + " apart";
}
