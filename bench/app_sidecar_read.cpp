// Reading a comments sidecar as a commit can make it: one comment carrying 10^3 to 10^6 members of
// its own, and files at the size limit of several shapes, decoded as opening a document does; and
// sidecars of 10^3 to 10^5 ordinary comments decoded.
#include "app/comments/CommentSidecar.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

constexpr size_t kSizeLimit = kMaxCommentSidecarBytes;
const std::string kHead = "{\"id\":\"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162\",\"number\":1,\"point\":[1,2],"
                          "\"text\":\"x\"";

// Appends piece(i) for i = 0, 1, ... while fewer than count are there or, with count 0, while the
// text stays under the limit; then the tail.
template <class Piece>
std::string grown(std::string text, size_t count, Piece piece, const std::string& tail) {
    for (size_t i = 0; count ? i < count : text.size() + tail.size() + 1024 < kSizeLimit; ++i) piece(text, i);
    return text + tail;
}

// One comment with count extra members, or, with count 0, as many as fit under the limit.
std::string extraMembers(size_t count) {
    // Short keys (base 36), so that a million members stay under the limit.
    return grown(
        "[" + kHead, count,
        [](std::string& text, size_t i) {
            static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
            text += ",\"m";
            for (size_t n = i; text.push_back(digits[n % 36]), n >= 36; n /= 36) {}
            text += "\":0";
        },
        "}]");
}

// As many card comments as fit, each with its whole placement.
std::string manyComments() {
    return grown(
        "[", 0,
        [](std::string& text, size_t i) {
            text += std::string(i ? "," : "") + "{\"id\":\"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162\"," +
                    "\"number\":" + std::to_string(i + 1) +
                    ",\"point\":[412.5,96.25],\"text\":\"Rename this step\",\"block\":{\"blockOffset\":2,"
                    "\"unitPoint\":[0.25,0.5]},\"placedOn\":{\"document\":\"plan.md\",\"element\":{"
                    "\"type\":\"edge\",\"from\":\"B\",\"to\":\"R\",\"order\":0,\"offset\":[1,2],"
                    "\"shown\":\"[B->R]\",\"siblings\":{\"texts\":[\"no\"],\"rank\":0,\"copies\":1,"
                    "\"count\":2}}}}";
        },
        "]");
}

// A member the reader reads, given as many times as fit; the last one counts.
std::string repeatedMember() {
    return grown(
        "[" + kHead, 0, [](std::string& text, size_t) { text += ",\"text\":\"y\""; }, "}]");
}

// Row cells, a list the reader keeps, as long as fits.
std::string longList() {
    return grown(
        "[" + kHead +
            ",\"block\":{\"blockOffset\":2,\"unitPoint\":[0.25,0.5]},\"placedOn\":{\"document\":"
            "\"plan.md\",\"element\":{\"type\":\"row\",\"index\":1,\"offset\":[1,2],\"siblings\":{"
            "\"rank\":0,\"copies\":1,\"count\":1,\"texts\":[\"a\"",
        0, [](std::string& text, size_t) { text += ",\"a\""; }, "]}}}}]");
}

void readSidecar(benchmark::State& state, const std::string& text) {
    QTemporaryDir dir;
    std::string path = QDir(dir.path()).filePath("p.tarlo.comments.json").toStdString();
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        SidecarContents read = readCommentSidecar(path);
        if (read.comments.empty()) state.SkipWithError("the sidecar did not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["bytes"] = double(text.size());
}

void BM_ReadSidecarMembers(benchmark::State& state) {
    readSidecar(state, extraMembers(size_t(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadSidecarMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ReadSidecarAtSizeLimit(benchmark::State& state) {
    std::string (*const shapes[])() = {[] { return extraMembers(0); }, manyComments, repeatedMember,
                                       longList};
    readSidecar(state, shapes[state.range(0)]());
}
// 0: one comment's extra members; 1: comments; 2: one member repeated; 3: one long list.
BENCHMARK(BM_ReadSidecarAtSizeLimit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// count comments as the app writes them: card comments spread over a card, every tenth placed on
// an element, and every seventh on prose.
std::string ordinaryComments(size_t count) {
    std::vector<Comment> comments;
    comments.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        Comment c{"00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n,
                  int64_t(i + 1),
                  {4, 9},
                  i % 3 ? "x" : "Why is this step here?"};
        if (i % 7 == 0) {
            c.anchor = ProseAnchor{"the release", "Steps of ", " in order"};
        } else {
            c.block = CommentBlockAnchor{
                1, {0.05 + 0.9 * double(i % 37) / 36, 0.05 + 0.9 * double(i / 37 % 53) / 52}};
        }
        if (i % 10 == 0 && c.block) {
            c.placedOn = CommentPlacement{"plan.tarlo.md"};
            c.placedOn->element =
                CommentElement{SourceTarget{SourceTarget::Node{"B"}}, {}, {3, 4}, "[B \"Check\"]"};
        }
        comments.push_back(std::move(c));
    }
    return encodeComments(comments);
}

void BM_DecodeComments(benchmark::State& state) {
    const std::string text = ordinaryComments(size_t(state.range(0)));
    for (auto _ : state) {
        auto comments = decodeComments(text);
        if (!comments || comments->size() != size_t(state.range(0))) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(comments);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["bytes"] = double(text.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeComments)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
