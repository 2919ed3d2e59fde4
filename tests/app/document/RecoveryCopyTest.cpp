// Copies of text that did not reach its document: one always exists when text is kept, under a
// name the file system takes, and a document finds the copies newer than its file.
#include "app/document/RecoveryCopy.h"
#include "../../support/TempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

// The app-data and temporary folders moved into a folder of the test's own.
struct Places {
    TempFolder tmp;
    QByteArray dataHome = qgetenv("XDG_DATA_HOME"), tmpDir = qgetenv("TMPDIR");
    Places() {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tmp.path("data")));
        QDir().mkpath(QString::fromStdString(tmp.path("tmp")));
        qputenv("TMPDIR", QByteArray::fromStdString(tmp.path("tmp")));
    }
    ~Places() {
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("TMPDIR", tmpDir);
    }
    QString recovered() const {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Recovered";
    }
};

} // namespace

TEST(RecoveryCopy, ACopyIsKeptWhereverItCanBeAndUnderANameThatFits) {
    Places places;
    const std::string cjk = [] {
        std::string name;
        for (int i = 0; i < 80; ++i) name += "\xE6\x96\x87"; // 80 three-byte characters
        return name;
    }();
    const struct {
        const char* name;
        bool folderBlocked;
        std::string fileName;
    } cases[] = {
        {"plain", false, "notes.tarlo.md"},
        {"a name of 240 bytes", false, cjk + ".tarlo.md"},
        {"recovery folder cannot be made", true, "notes.tarlo.md"},
        {"both at once", true, cjk + ".tarlo.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(places.recovered()).removeRecursively();
        QFile::remove(places.recovered());
        QDir().mkpath(QFileInfo(places.recovered()).path());
        if (c.folderBlocked) writeBytes(places.recovered().toStdString(), "a file where the folder would go");
        std::string document = places.tmp.path(c.fileName);
        std::optional<QString> copy = keepRecoveryCopy(document, "typed text\n");
        ASSERT_TRUE(copy);
        EXPECT_EQ(readBytes(copy->toStdString()), "typed text\n");
        EXPECT_LE(QFileInfo(*copy).fileName().toUtf8().size(), 255);
        EXPECT_TRUE(QFileInfo(*copy).fileName().endsWith(".tarlo.md"));
        EXPECT_EQ(QFileInfo(*copy).path().startsWith(places.recovered()), !c.folderBlocked);
    }
}

TEST(RecoveryCopy, ADocumentFindsTheCopiesNewerThanItsFile) {
    Places places;
    std::string document = places.tmp.path("plan.tarlo.md"), other = places.tmp.path("b/plan.tarlo.md");
    writeBytes(document, "old\n");
    QDir().mkpath(QString::fromStdString(places.tmp.path("b")));
    writeBytes(other, "other\n");
    EXPECT_TRUE(newerRecoveryCopies(document).empty());
    std::optional<QString> copy = keepRecoveryCopy(document, "mine\n");
    ASSERT_TRUE(copy);
    EXPECT_EQ(newerRecoveryCopies(document), std::vector<QString>{*copy});
    // Another document of the same file name has no copy.
    EXPECT_TRUE(newerRecoveryCopies(other).empty());
    // The file written since: the copy is older and is not announced.
    QFile file(QString::fromStdString(document));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(
        file.setFileTime(QFileInfo(*copy).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(newerRecoveryCopies(document).empty());
}
