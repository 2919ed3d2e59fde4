#pragma once
// Real `tarlo serve` processes for tests and benchmarks, and a private PostgreSQL cluster in a
// temporary folder for the whole run (as nobody when run as root: initdb refuses root).

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef TARLO_BINARY
#error "TARLO_BINARY names the tarlo launcher"
#endif

namespace tarlo::testing {

namespace fs = std::filesystem;

// Long enough for a machine four times overloaded; a wait that succeeds returns at once.
inline constexpr int kServeDeadlineMs = 120000;

// ---- a private PostgreSQL cluster for the whole run

class PostgresCluster {
  public:
    static PostgresCluster& instance() {
        static PostgresCluster cluster;
        return cluster;
    }
    bool available() const { return ready_; }
    const std::string& why() const { return why_; }
    // A fresh database of the cluster, as a connection string.
    std::string freshDatabase() {
        std::string name = "t" + std::to_string(++databases_);
        run({"createdb", "-h", socketDir_, "-p", std::to_string(port_), "-U", "tarlo", name});
        return "postgresql:///" + name + "?host=" + socketDir_ + "&port=" + std::to_string(port_) +
               "&user=tarlo";
    }
    ~PostgresCluster() {
        if (ready_) run({"pg_ctl", "-D", dataDir_, "-m", "fast", "-w", "stop"});
        if (!root_.empty()) fs::remove_all(root_);
    }

  private:
    PostgresCluster() {
        const std::string bin = "/usr/lib/postgresql/15/bin";
        if (!fs::exists(bin + "/initdb")) {
            why_ = "PostgreSQL 15 is not installed (scripts/install-deps --tests installs it)";
            return;
        }
        bin_ = bin;
        char pattern[] = "/tmp/tarlo-pg-XXXXXX";
        root_ = mkdtemp(pattern);
        dataDir_ = root_ + "/data";
        socketDir_ = root_;
        port_ = 40000 + getpid() % 20000;
        // initdb refuses to run as root: the cluster then belongs to nobody.
        if (geteuid() == 0) {
            if (chown(root_.c_str(), 65534, 65534) != 0) {
                why_ = "cannot hand the cluster's folder to nobody";
                return;
            }
            asUser_ = true;
        }
        if (run({"initdb", "-D", dataDir_, "-U", "tarlo", "-A", "trust", "--no-sync"}) != 0) {
            why_ = "initdb failed";
            return;
        }
        std::string options =
            "-c listen_addresses='' -k " + socketDir_ + " -p " + std::to_string(port_) + " -c fsync=off";
        if (run({"pg_ctl", "-D", dataDir_, "-l", root_ + "/log", "-o", options, "-w", "-t", "120",
                 "start"}) != 0) {
            why_ = "the PostgreSQL cluster did not start";
            return;
        }
        ready_ = true;
    }
    int run(std::vector<std::string> argv) {
        QStringList args;
        QString program = QString::fromStdString(bin_ + "/" + argv[0]);
        if (asUser_) {
            args << "-u"
                 << "nobody"
                 << "--" << program;
            program = "runuser";
        }
        for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
        QProcess p;
        p.setWorkingDirectory("/tmp");
        p.start(program, args);
        if (!p.waitForFinished(kServeDeadlineMs)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    std::string bin_, root_, dataDir_, socketDir_, why_;
    int port_ = 0;
    int databases_ = 0;
    bool asUser_ = false, ready_ = false;
};

// ---- a `tarlo serve` process

struct ServeProcess {
    QProcess process;
    QTemporaryDir logDir;
    std::string url;
    int port = 0;
    std::string output;

    // The service's log so far. It goes to a file: a pipe nobody reads would fill and hold the
    // service up at its next log line.
    std::string log() const {
        std::ifstream in((logDir.path() + "/serve.log").toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // prefix: a program the service runs under (e.g. taskset -c 0), or none.
    bool start(const QStringList& storage, const QStringList& prefix = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TARLO_TESTING"); // the tool program runs the word itself
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(logDir.path() + "/serve.log");
        QStringList args = QStringList{"serve", "--listen", "127.0.0.1:0"} + storage;
        if (prefix.isEmpty())
            process.start(TARLO_BINARY, args);
        else
            process.start(prefix.front(), prefix.mid(1) + QStringList{TARLO_BINARY} + args);
        QElapsedTimer clock;
        clock.start();
        static const std::regex listening("listening on (http://127\\.0\\.0\\.1:([0-9]+))");
        while (clock.elapsed() < kServeDeadlineMs) {
            output = log();
            std::smatch m;
            if (std::regex_search(output, m, listening)) {
                url = m[1];
                port = std::stoi(m[2]);
                return true;
            }
            // Waits on the process: returns at once should it end.
            if (process.state() == QProcess::NotRunning || process.waitForFinished(50)) break;
        }
        output = log();
        return false;
    }
    // SIGTERM, then the exit; true when it ended by itself with status 0.
    bool terminate() {
        if (process.state() == QProcess::NotRunning) return false;
        process.terminate();
        bool ended = process.waitForFinished(kServeDeadlineMs);
        output = log();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    ~ServeProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kServeDeadlineMs);
        }
    }
};

} // namespace tarlo::testing
