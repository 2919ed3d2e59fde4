// Publishing figures: the request body of 50 documents with 4 diagrams each, built and encoded
// (target under 1 s), and `tarlo publish` of that folder against a stand-in service as a whole
// process (target under 1.5 s).
#include "bench/LargeDocument.h"

#include "app/publish/PublishService.h"

#include "tests/support/StandInService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>

namespace tarlo {
namespace {

// Times two routes over one synthetic workspace: encoding it in memory with
// PublishService::encodeWorkspacePayload, and running the tool's binary on the same texts written
// to a temporary folder. Both routes take their text from the same generator, so the two figures
// describe the same 50 documents. Texts, folder and service are made before the timed loops; in
// the second benchmark each iteration is a new process from start to exit.
std::string documentText(int d) {
    std::string text = "# Document " + std::to_string(d) + "\n\n";
    // d * 4 + i gives every diagram of the workspace its own index: document 2 takes 8 to 11,
    // document 49 takes 196 to 199.
    for (int i = 0; i < 4; ++i)
        text +=
            "Some prose about part " + std::to_string(i) + ".\n\n" + largeDocumentDiagram(d * 4 + i) + "\n";
    return text;
}

std::vector<DocInput> fiftyDocuments() {
    std::vector<DocInput> docs;
    for (int d = 0; d < 50; ++d)
        docs.push_back({"doc" + std::to_string(d) + ".tarlo.md", std::nullopt, documentText(d)});
    return docs;
}

void BM_PayloadFiftyDocuments(benchmark::State& state) {
    std::vector<DocInput> docs = fiftyDocuments();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string body =
            PublishService::encodeWorkspacePayload("bench", "Bench", docs, WorkspaceMeta{}, false);
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PayloadFiftyDocuments)->Unit(benchmark::kMillisecond);

void BM_PublishFolderProcess(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so both are locals declared before it
    // and outlive it.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the tool starts.
    for (int d = 0; d < 50; ++d)
        std::ofstream(dir.path().toStdString() + "/doc" + std::to_string(d) + ".tarlo.md") << documentText(d);
    testing::StandInService service([](const testing::StandInService::Request&) {
        return testing::StandInService::Reply{200, R"({"url":"/b/x"})"};
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment loses these two variables; this process keeps them.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("TARLO_TESTING");
    for (auto _ : state) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(TARLO_BINARY,
                   {"publish", dir.path(), "--no-copy", "--endpoint", service.url().toString()});
        // A timeout of 60 s and a non-zero exit code both end the run. SkipWithError does not
        // leave the loop by itself, hence the break.
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
            state.SkipWithError(tool.readAllStandardError().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_PublishFolderProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tarlo
