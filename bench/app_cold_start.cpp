// The windowed app's cold start as a whole process, from its start to its socket reporting the
// document's diagrams: a small document (ten nodes, two edge labels) and one of 200 diagrams.
// TARLO_BENCH_BINARY names another build's `tarlo` to time instead, for pairs against a baseline.
#include "app/cli/ControlChannel.h"
#include "bench/LargeDocument.h"
#include "bench/PrivateApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace tarlo;

namespace {

constexpr const char* kSmallDocument = R"(# Release

```mermaid
flowchart TD
  A[Start] --> B{Check}
  B -->|yes| C[Build]
  B -->|no| D[Fix]
  C --> E[Test]
  D --> B
  E --> F[Package]
  F --> G[Sign]
  G --> H[Upload]
  H --> I[Announce]
  I --> J[Done]
```
)";

QString binary() {
    const QString other = qEnvironmentVariable("TARLO_BENCH_BINARY");
    return other.isEmpty() ? QStringLiteral(TARLO_BINARY) : other;
}

// Milliseconds from starting the app on text, in a private home and runtime folder, until its
// socket answers "state" with the document's diagrams; -1 when it never does.
qint64 coldStart(const std::string& text) {
    QTemporaryDir root;
    const QProcessEnvironment env = bench::privateAppEnvironment(root);
    const QString doc = root.filePath("doc.tarlo.md");
    QFile file(doc);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return -1;
    file.close();
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(binary(), {doc});
    const std::string socket = (root.filePath("run") + "/app.tarlo.control").toStdString();
    qint64 ms = -1;
    while (timer.elapsed() < 20000) {
        ControlChannel::Connection c = ControlChannel::connectTo(socket);
        std::string why;
        if (std::optional<std::string> reply = ControlChannel::exchange(c, R"({"cmd":"state"})", why);
            reply && reply->find("\"diagrams\":[{") != std::string::npos) {
            ms = timer.elapsed();
            break;
        }
        QThread::msleep(2);
    }
    process.kill();
    process.waitForFinished(5000);
    return ms;
}

void run(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        qint64 ms = coldStart(text);
        if (ms < 0) state.SkipWithError("the app never showed the document");
        state.SetIterationTime(static_cast<double>(ms) / 1000);
    }
}

void BM_ColdStartSmallDocument(benchmark::State& state) {
    run(state, kSmallDocument);
}
BENCHMARK(BM_ColdStartSmallDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColdStartLargeDocument(benchmark::State& state) {
    run(state, largeDocument());
}
BENCHMARK(BM_ColdStartLargeDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
