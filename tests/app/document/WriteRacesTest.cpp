// Other programs writing the open document in every common way while the user types, run as real
// processes: whatever the timing, every line they wrote is in the file once, whole and in order,
// and so is every key typed.
#include "../../support/TempFiles.h"
#include "../../support/Waiting.h"
#include "OnePieceWrites.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"
#include "app/document/SwappedOut.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace write_races_test {

const std::string kBase = "# Title\n\nIntro line.\n";

// Lines each writer adds; TARLO_RACE_LINES raises it for a long run by hand.
int lineCount() {
    bool ok = false;
    int n = qEnvironmentVariableIntValue("TARLO_RACE_LINES", &ok);
    return ok && n > 0 ? n : 400;
}

std::string linesFrom(int count) {
    std::string lines;
    for (int i = 1; i <= count; ++i) lines += "appended line " + std::to_string(i) + " of the writer\n";
    return lines;
}

// Where two texts part, for a failure's message.
std::string firstDifference(const std::string& got, const std::string& want) {
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const size_t from = at < 40 ? 0 : at - 40;
    return "the file (" + std::to_string(got.size()) + " bytes, " + std::to_string(want.size()) +
           " expected) differs at " + std::to_string(at) + ": \"" + got.substr(from, 80) +
           "\" instead of \"" + want.substr(from, 80) + "\"";
}

struct Writer {
    const char* name;
    const char* program; // run as `program -c script FILE COUNT`
    const char* script;
    // Their final text replaces the whole file (its first line is the document's own); the typing
    // waits for it, and is merged once it is done.
    bool rewrites = false;
};

// Typed while the writer runs, one key at a time, after the title.
struct Typist {
    DocumentBuffer& buffer;
    std::string typed;
    void key() {
        typed += char('a' + typed.size() % 26);
        std::string now = buffer.editorText();
        const size_t at = now.find("# Title");
        if (at == std::string::npos) return;
        now.insert(at + 7 + typed.size() - 1, typed.substr(typed.size() - 1));
        buffer.setEditorText(now);
        buffer.editorTextDidChange(now);
    }
};

// Recovery copies go to a folder of the test's own while it runs.
struct ScopedDataHome {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    ScopedDataHome() { qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit()); }
    ~ScopedDataHome() { qputenv("XDG_DATA_HOME", saved); }
};

// The app's quiet interval and autosave delay scaled down as a test's writers are, for its span.
struct FastSaves {
    FastSaves() {
        DocumentQuiet::setIntervalMs(50);
        DocumentBuffer::setAutosaveDelay(20);
    }
    ~FastSaves() {
        DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs);
        DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
    }
};

// The document the races write: kBase on disk, open in a buffer whose source pane is open, and
// reloaded on every outside change when watching.
struct RaceDocument {
    TempFolder tmp;
    const std::string file = tmp.path("notes.tarlo.md");
    DocumentBuffer buffer{file};
    explicit RaceDocument(bool watching) {
        writeBytes(file, kBase);
        buffer.load();
        buffer.setPaneOpenQuery([] { return true; });
        if (watching) buffer.startWatching([this] { buffer.reloadFromDisk(true); });
        buffer.seedEditorFromDisk();
    }
};

TEST(WriteRaces, EveryLineOnceInOrderAndEveryKeyWhateverTheWriter) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    const Writer writers[] = {
        {"a shell appender that reopens the file for each line", "sh",
         "f=$0; i=1; while [ $i -le $1 ]; do echo \"appended line $i of the writer\" >> \"$f\"; "
         "i=$((i+1)); sleep 0.002; done"},
        {"a python appender that opens, appends a line and closes every 2 ms", "python3",
         "import sys,time\n"
         "for i in range(1,int(sys.argv[2])+1):\n"
         "  with open(sys.argv[1],'a') as f: f.write('appended line %d of the writer\\n' % i)\n"
         "  time.sleep(0.002)\n"},
        {"an appender that keeps one descriptor open", "python3",
         "import sys,time\n"
         "f=open(sys.argv[1],'a')\n"
         "for i in range(1,int(sys.argv[2])+1):\n"
         "  f.write('appended line %d of the writer\\n' % i); f.flush()\n"
         "  time.sleep(0.002)\n"},
        {"a writer that truncates and writes three pieces with pauses", "python3",
         "import sys,os,time\n"
         "old=open(sys.argv[1]).read()\n"
         "text=old+''.join('appended line %d of the writer\\n' % i for i in range(1,int(sys.argv[2])+1))\n"
         "n=len(text)//3\n"
         "f=open(sys.argv[1],'w')\n"
         "for piece in (text[:n+7],text[n+7:2*n+3],text[2*n+3:]):\n"
         "  f.write(piece); f.flush(); os.fsync(f.fileno()); time.sleep(0.065)\n"
         "f.close()\n",
         true},
    };
    // The app's quiet interval scaled down as the writer's pauses are (1.3 s to 65 ms).
    FastSaves fast;
    ScopedDataHome dataHome;
    const int count = lineCount();
    // TARLO_RACE_WRITER picks the writers whose name holds it, for a long run by hand.
    const std::string only = qEnvironmentVariable("TARLO_RACE_WRITER").toStdString();
    for (const Writer& w : writers) {
        if (std::string(w.name).find(only) == std::string::npos) continue;
        SCOPED_TRACE(w.name);
        RaceDocument doc(true);
        const std::string& file = doc.file;
        DocumentBuffer& buffer = doc.buffer;

        QProcess writer;
        writer.start(w.program == std::string("sh") ? QStringLiteral("sh") : python,
                     {QStringLiteral("-c"), QString::fromUtf8(w.script), QString::fromStdString(file),
                      QString::number(count)});
        ASSERT_TRUE(writer.waitForStarted(patientMs(kPatientMs)));
        Typist typist{buffer, {}};
        // A key now and then while the writer runs; for a rewrite, once it has begun.
        if (w.rewrites) {
            ASSERT_TRUE(waitUntil([&] { return readBytes(file) != kBase; }));
        }
        // An appender does not hold the typing back: a key lands while it goes on.
        bool landedWhileWriting = false;
        while (writer.state() != QProcess::NotRunning) {
            landedWhileWriting = landedWhileWriting || readBytes(file).starts_with("# Titlea");
            typist.key();
            (void)QTest::qWaitFor([&] { return writer.state() == QProcess::NotRunning; }, 37);
        }
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
        EXPECT_TRUE(landedWhileWriting || w.rewrites);
        typist.key(); // one more once the writer is done

        std::string expected = kBase + linesFrom(count);
        expected.insert(7, typist.typed);
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected && !buffer.writesPending(); }, 30000))
            << "typed " << typist.typed.size() << " keys; " << firstDifference(readBytes(file), expected);
        EXPECT_TRUE(waitUntil([&] { return buffer.editorText() == expected; }));
        EXPECT_FALSE(buffer.writeFailureMessage()) << buffer.writeFailureMessage()->toStdString();
        EXPECT_FALSE(buffer.paneWritesHeld());
        buffer.stop();
    }
}

// A program that keeps the document open only to read it (a viewer following it) cannot be made
// to wait for a save: the save waits for it a little, says so, then goes ahead without it.
TEST(WriteRaces, AReaderThatKeepsTheFileOpenDelaysASaveBrieflyAndTheStripSaysSo) {
    ScopedDataHome dataHome;
    RaceDocument doc(false);
    const std::string& file = doc.file;
    DocumentBuffer& buffer = doc.buffer;
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto close = qScopeGuard([&] { ::close(reader); });
    Typist typist{buffer, {}};
    typist.key();
    bool saidBusy = false;
    EXPECT_TRUE(waitUntil([&] {
        saidBusy = saidBusy || buffer.fileBusyWith().has_value();
        return readBytes(file) == "# Titlea\n\nIntro line.\n" && !buffer.writesPending();
    }));
    EXPECT_TRUE(saidBusy);
    EXPECT_FALSE(buffer.fileBusyWith());
    EXPECT_FALSE(buffer.writeFailureMessage());
}

// A program that reads the document over and over (a viewer polling it) does not hold a save back:
// its opens cannot change what the save compared.
TEST(WriteRaces, AReaderReopeningTheFileAllTheTimeDoesNotHoldASaveBack) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    ScopedDataHome dataHome;
    RaceDocument doc(false);
    const std::string& file = doc.file;
    DocumentBuffer& buffer = doc.buffer;
    QProcess reader;
    reader.start(python,
                 {QStringLiteral("-c"), QStringLiteral("import sys\nwhile True: open(sys.argv[1]).read()\n"),
                  QString::fromStdString(file)});
    ASSERT_TRUE(reader.waitForStarted(patientMs(kPatientMs)));
    auto stop = qScopeGuard([&] {
        reader.kill();
        reader.waitForFinished();
    });
    Typist typist{buffer, {}};
    std::string expected = kBase;
    for (int i = 0; i < 5; ++i) {
        typist.key();
        expected.insert(7 + i, 1, typist.typed.back());
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected && !buffer.writesPending(); }))
            << firstDifference(readBytes(file), expected);
    }
    EXPECT_EQ(reader.state(), QProcess::Running) << "the reader was never refused";
    EXPECT_FALSE(buffer.writeFailureMessage());
}

// Keys typed while one save is slow (another program keeps the file busy) do not queue a write
// each: the save after it carries them all, so the file catches up at once instead of key by key.
TEST(WriteRaces, TypingBehindASlowSaveQueuesOneWriteNotOnePerKey) {
    OnePieceWrites onePiece;
    DocumentBuffer::setAutosaveDelay(1);
    std::atomic<bool> open{false};
    std::mutex mutex;
    std::vector<DocumentWrite> requests;
    setDocumentWriteLog([&](const DocumentWrite& w) {
        std::lock_guard lock(mutex);
        requests.push_back(w);
    });
    setDocumentWriteBeforeReplace([&](const DocumentWrite&) {
        while (!open.load()) QThread::msleep(1);
    });
    auto restore = qScopeGuard([&] {
        open = true; // a failed assertion leaves no save waiting on this frame
        setDocumentWriteLog(nullptr);
        setDocumentWriteBeforeReplace(nullptr);
        DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
    });
    RaceDocument doc(false);
    const std::string& file = doc.file;
    DocumentBuffer& buffer = doc.buffer;
    Typist typist{buffer, {}};
    for (int i = 0; i < 40; ++i) {
        typist.key();
        // Its autosave has queued its write.
        ASSERT_TRUE(waitUntil([&] { return !buffer.pendingAutosaveText(); })) << i;
    }
    open = true;
    std::string expected = kBase;
    expected.insert(7, typist.typed);
    EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected && !buffer.writesPending(); }))
        << firstDifference(readBytes(file), expected);
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].expected, requests[0].text);
    EXPECT_EQ(requests[1].text, expected);
    EXPECT_EQ(buffer.writeState(), WriteState::clean);
}

// A program that looked the document up just before a save swapped the file, and opened it only
// once the save was done, appends to the file swapped out: its line still reaches the document.
TEST(WriteRaces, ALineAppendedToTheFileASaveSwappedOutReachesTheDocument) {
    document_write::setSwappedOutKeepMs(patientMs(kPatientMs));
    auto restore =
        qScopeGuard([] { document_write::setSwappedOutKeepMs(document_write::defaultSwappedOutKeepMs); });
    RaceDocument doc(true);
    const std::string& file = doc.file;
    DocumentBuffer& buffer = doc.buffer;
    // The old file as such an opener's lookup holds it: a path descriptor, which no lease sees.
    const int looked = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(looked, 0);
    auto close = qScopeGuard([&] { ::close(looked); });
    Typist typist{buffer, {}};
    typist.key();
    std::string expected = "# Titlea\n\nIntro line.\n";
    ASSERT_TRUE(waitUntil([&] { return readBytes(file) == expected && !buffer.writesPending(); }));
    struct stat was {
    }, now{};
    ASSERT_EQ(::fstat(looked, &was), 0);
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    ASSERT_NE(was.st_ino, now.st_ino) << "the save did not swap the file";

    QProcess appender;
    appender.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("echo \"appended line 1 of the writer\" >> \"$0\""),
                    QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(looked)});
    ASSERT_TRUE(appender.waitForFinished(patientMs(kPatientMs)));
    ASSERT_EQ(appender.exitCode(), 0) << appender.readAllStandardError().toStdString();
    expected += linesFrom(1);
    EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected; }))
        << firstDifference(readBytes(file), expected);
    EXPECT_TRUE(waitUntil([&] { return buffer.editorText() == expected; }));
    typist.key();
    expected.insert(8, "b");
    EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected && !buffer.writesPending(); }))
        << firstDifference(readBytes(file), expected);
    EXPECT_FALSE(buffer.writeFailureMessage());
}

// Deleting text while a program holds the document open and appends to it without pause (a logger,
// `tee -a`): the file is never cut while it is held, since a cut could take a line appended that
// instant; the text waits, saying for whom, and once the program closes the file the shorter text
// lands with every line the program added, once and in order.
TEST(WriteRaces, AShorterTextWaitsForAnAppenderToCloseTheFileAndNoLineIsLost) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    FastSaves fast;
    ScopedDataHome dataHome;
    RaceDocument doc(true);
    const std::string& file = doc.file;
    DocumentBuffer& buffer = doc.buffer;
    // Appends a line every 2 ms through one descriptor until its input says stop, then closes the
    // file and says how many lines it wrote.
    QProcess appender;
    appender.start(python,
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys,time,select\n"
                                   "f=open(sys.argv[1],'a'); n=0\n"
                                   "while not select.select([sys.stdin],[],[],0)[0]:\n"
                                   "  n+=1; f.write('appended line %d of the writer\\n' % n); f.flush()\n"
                                   "  time.sleep(0.002)\n"
                                   "f.close(); print(n, flush=True)\n"),
                    QString::fromStdString(file)});
    auto stop = qScopeGuard([&] {
        appender.kill();
        appender.waitForFinished();
    });
    ASSERT_TRUE(waitUntil([&] { return readBytes(file).size() > kBase.size(); }));
    // Keys that delete, one by one, while the program goes on appending.
    std::string title = "# Title";
    auto deleteKey = [&] {
        std::string now = buffer.editorText();
        now.erase(title.size() - 1, 1);
        title.pop_back();
        buffer.setEditorText(now);
        buffer.editorTextDidChange(now);
    };
    deleteKey();
    ASSERT_TRUE(waitUntil([&] { return buffer.fileBusyWith() == QStringLiteral("python3"); }))
        << buffer.fileBusyWith().value_or(QStringLiteral("(none)")).toStdString();
    for (int i = 0; i < 3; ++i) {
        const size_t seen = readBytes(file).size();
        ASSERT_TRUE(waitUntil([&] {
            const std::string now = readBytes(file);
            EXPECT_TRUE(now.starts_with(kBase)) << "cut while the program held it: " << now.substr(0, 40);
            return now.size() > seen + 200;
        }));
        deleteKey();
    }
    EXPECT_TRUE(buffer.fileBusyWith());
    appender.write("stop\n");
    ASSERT_TRUE(appender.waitForFinished(patientMs(kPatientMs)));
    ASSERT_EQ(appender.exitCode(), 0) << appender.readAllStandardError().toStdString();
    const int count = appender.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(count, 0);

    const std::string expected = title + kBase.substr(7) + linesFrom(count);
    EXPECT_TRUE(waitUntil([&] { return readBytes(file) == expected && !buffer.writesPending(); }))
        << firstDifference(readBytes(file), expected);
    EXPECT_TRUE(waitUntil([&] { return buffer.editorText() == expected; }));
    EXPECT_TRUE(waitUntil([&] { return !buffer.fileBusyWith(); }));
    EXPECT_FALSE(buffer.writeFailureMessage());
    EXPECT_EQ(buffer.writeState(), WriteState::clean);
}

} // namespace write_races_test
