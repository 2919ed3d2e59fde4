// Reading a comments sidecar whose one comment carries many members of its own, as a commit can
// make it: 10^3 to 10^6 members, and a file at the size limit, decoded as opening a document does.
#include "app/comments/CommentSidecar.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace tarlo;

namespace {

constexpr size_t kSizeLimit = size_t{16} << 20;

// One comment with count extra members, or, with count 0, as many as fit under the limit.
std::string sidecar(size_t count) {
    std::string text = "[{\"id\":\"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162\",\"number\":1,\"point\":[1,2],"
                       "\"text\":\"x\"";
    // Short keys (base 36), so that a million members stay under the limit.
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t i = 0; count ? i < count : text.size() + 32 < kSizeLimit; ++i) {
        text += ",\"m";
        for (size_t n = i; text.push_back(digits[n % 36]), n >= 36; n /= 36) {}
        text += "\":0";
    }
    return text + "}]";
}

void readSidecar(benchmark::State& state, const std::string& text) {
    QTemporaryDir dir;
    std::string path = QDir(dir.path()).filePath("p.tarlo.comments.json").toStdString();
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        SidecarContents read = readCommentSidecar(path);
        if (read.comments.size() != 1) state.SkipWithError("the sidecar did not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["bytes"] = double(text.size());
}

void BM_ReadSidecarMembers(benchmark::State& state) {
    readSidecar(state, sidecar(size_t(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadSidecarMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ReadSidecarAtSizeLimit(benchmark::State& state) {
    readSidecar(state, sidecar(0));
}
BENCHMARK(BM_ReadSidecarAtSizeLimit)->Unit(benchmark::kMillisecond);

} // namespace
