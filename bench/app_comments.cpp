// Re-anchoring the comments of a 200-diagram document after one keystroke: 200 prose comments
// found again by their quotes and every card comment's block followed, on the main thread, as
// the window does with each newly parsed document. The parse itself is not timed.
#include "app/comments/CommentStore.h"
#include "bench/BenchApplication.h"
#include "bench/LargeDocument.h"
#include "engine/Tarlo.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tarlo;

namespace {

constexpr int kSections = 200;

// The large document's shape, with a heading and a line that name their section.
std::string document(const std::string& typed) {
    std::string text = "---\ntitle: Benchmark\n---\n";
    for (int i = 0; i < kSections; ++i) {
        std::string n = std::to_string(i);
        text += "## Section " + n + " heading\n\n";
        for (int p = 0; p < 36; ++p)
            text += "Prose line " + std::to_string(p) + " with *some* `code` and words.\n";
        text += "The budget of section " + n + " is shared" + (i == kSections / 2 ? typed : "") + ".\n";
        text += "\n" + largeDocumentDiagram(i) + "\n";
    }
    return text;
}

void BM_ReanchorAfterKeystroke(benchmark::State& state) {
    bench::ensureApplication("bench_app_comments");
    CommentStore store;
    std::vector<Comment> comments;
    for (int i = 0; i < kSections; ++i) {
        Comment c;
        c.id =
            "00000000-0000-4000-8000-" + std::string(12 - std::to_string(i).size(), '0') + std::to_string(i);
        c.number = i + 1;
        std::string n = std::to_string(i);
        c.anchor = ProseAnchor{"budget of section " + n, "words. The ", " is shared"};
        comments.push_back(c);
    }
    store.setComments(comments);
    const TarloDocument documents[2] = {Tarlo::parse(document("")), Tarlo::parse(document("x"))};
    store.resolveAnchors(documents[0]);
    size_t resolved = 0;
    for (const auto& [id, r] : store.resolutions()) resolved += r.resolved() != nullptr;
    int i = 0;
    for (auto _ : state) store.resolveAnchors(documents[++i % 2]);
    state.counters["comments"] = double(store.comments().size());
    state.counters["resolved"] = double(resolved);
    state.counters["diagrams"] = double(diagrams(documents[0].blocks).size());
}
BENCHMARK(BM_ReanchorAfterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
