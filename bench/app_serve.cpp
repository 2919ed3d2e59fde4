// The publishing service's figures: a 50-document workspace published, and one of its pages
// served, by a `tarlo serve` held to one core, on SQLite and on PostgreSQL. Besides the
// benchmark's own time: requests per second, and the service's CPU time per request (read from
// /proc, so the client's work is not counted).
#include "bench/BenchApplication.h"

#include "app/publish/PublishService.h"

#include "tests/support/ServeProcesses.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace tarlo;

// User and system time of a process, in seconds.
double cpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The process name stands in parentheses and may itself contain spaces or parentheses, so
    // counting starts after the last ')'. The 2 skips that character and the space behind it: from
    // "12 (a b) S 1" the stream reads "S 1".
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    // The state is the third field of the line, so eleven skipped fields cover 3 to 13 and leave
    // user and system time, 14 and 15, next.
    for (int i = 0; i < 11; ++i) fields >> skip; // state .. cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    // Both values are in clock ticks: at 100 ticks per second, 250 ticks are 2.5 s.
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// The variant goes into the text of every document while paths and titles stay the same, so two
// variants describe the same pages with different content.
std::string workspaceBody(int variant) {
    std::vector<DocInput> docs;
    for (int d = 0; d < 50; ++d) {
        std::string n = std::to_string(d);
        // d / 10 spreads the documents over five folders of ten: document 7 lies in part-0,
        // document 49 in part-4.
        docs.push_back({"docs/part-" + std::to_string(d / 10) + "/doc-" + n + ".md",
                        {},
                        "# Document " + n + "\n\nRevision " + std::to_string(variant) +
                            " of a document with prose, a list and a diagram.\n\n- one\n- two\n\n```mermaid\n"
                            "flowchart LR\n  A[Start " +
                            n +
                            "] --> B{Check}\n  B -->|yes| C[Ship]\n  B -->|no| D[Fix]\n"
                            "  D --> B\n```\n"});
    }
    return PublishService::encodeWorkspacePayload("bench", "Bench", docs, std::nullopt, true);
}

// One service per database for the whole run, with a token and a published book.
struct Service {
    // Declared before process and so destroyed after it: the data folder is still there while the
    // server's process object is torn down.
    QTemporaryDir dir;
    testing::ServeProcess process;
    std::string token, pagePath;
    std::string bodies[2];
    // Empty when the service is ready. The constructor returns early with a reason here instead of
    // throwing, so each benchmark has to check it before using the port, token or page path.
    std::string error;

    explicit Service(bool postgres) {
        bench::ensureApplication("bench_app_serve");
        QStringList storage;
        if (postgres) {
            auto& cluster = testing::PostgresCluster::instance();
            if (!cluster.available()) {
                error = cluster.why();
                return;
            }
            storage = {"--database", QString::fromStdString(cluster.freshDatabase())};
        } else {
            storage = {"--data", dir.path() + "/data"};
        }
        QProcess tokenRun;
        // Runs with the same storage arguments as the server started below, so the token is
        // created in the storage that server will read.
        tokenRun.start(TARLO_BINARY, QStringList{"serve", "token", "--user", "bench"} + storage);
        tokenRun.waitForFinished(testing::kServeDeadlineMs);
        // Trimmed because the line end of the output would otherwise become part of the
        // Authorization header.
        token = tokenRun.readAllStandardOutput().trimmed().toStdString();
        QStringList pin;
        // The prefix binds the server to core 0. Where taskset is not installed, pin stays empty
        // and the server starts without it.
        if (!QStandardPaths::findExecutable("taskset").isEmpty()) pin = {"taskset", "-c", "0"};
        if (!process.start(storage, pin)) {
            error = "tarlo serve did not start: " + process.output;
            return;
        }
        // Both bodies are encoded once here, which keeps the encoding out of the publish
        // benchmark's loop.
        bodies[0] = workspaceBody(0);
        bodies[1] = workspaceBody(1);
        httplib::Client client("127.0.0.1", process.port);
        client.set_read_timeout(120);
        auto r = client.Post("/api/publish", {{"Authorization", "Bearer " + token}}, bodies[0],
                             "application/json");
        if (!r || r->status != 200) {
            error = "the first publish failed";
            return;
        }
        std::string url = tarlo::readJson(r->body)["url"];
        pagePath = url.substr(url.find('/', 8)) + "docs-part-0-doc-7";
    }
};

Service& service(bool postgres) {
    // Each service is made on first use, so a run filtered to one database does not start the
    // other. Both benchmarks then share it, and one that failed to start is kept with its error
    // and not tried again.
    static std::unique_ptr<Service> sqlite, pg;
    auto& slot = postgres ? pg : sqlite;
    if (!slot) slot = std::make_unique<Service>(postgres);
    return *slot;
}

// cpuBefore must come from the same process, read just before the loop, so that start-up and the
// first publish are left out. A rise of 0.5 s over 100 requests gives 5 ms per request.
void report(benchmark::State& state, Service& s, double cpuBefore) {
    double cpu = cpuSeconds(s.process.process.processId()) - cpuBefore;
    state.counters["requests/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["server_cpu_ms/request"] = cpu * 1000 / double(state.iterations());
}

void BM_PublishWorkspace50(benchmark::State& state) {
    Service& s = service(state.range(0) == 1);
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    httplib::Client client("127.0.0.1", s.process.port);
    client.set_read_timeout(120);
    double before = cpuSeconds(s.process.process.processId());
    // The constructor has already published bodies[0], so the first run begins with the other one;
    // 1 - variant then swaps between 1 and 0.
    int variant = 1;
    for (auto _ : state) {
        // Alternate revisions, so every publish changes every page.
        auto r = client.Post("/api/publish", {{"Authorization", "Bearer " + s.token}}, s.bodies[variant],
                             "application/json");
        if (!r || r->status != 200) return state.SkipWithError("publish failed");
        variant = 1 - variant;
    }
    report(state, s, before);
}

void BM_ServePage(benchmark::State& state) {
    Service& s = service(state.range(0) == 1);
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    httplib::Client client("127.0.0.1", s.process.port);
    client.set_read_timeout(120);
    double before = cpuSeconds(s.process.process.processId());
    for (auto _ : state) {
        auto r = client.Get(s.pagePath);
        if (!r || r->status != 200) return state.SkipWithError("page failed");
        benchmark::DoNotOptimize(r->body.size());
    }
    report(state, s, before);
}

// 0: SQLite, 1: PostgreSQL.
BENCHMARK(BM_PublishWorkspace50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is what counts here: the work is done in the server's process, and this one's CPU time
// would hardly show it.
BENCHMARK(BM_ServePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
