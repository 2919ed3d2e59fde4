// Copies of text that did not reach its document: one always exists when text is kept, under a
// name the file system takes, and a document finds the copies newer than its file.
#include "app/document/RecoveryCopy.h"
#include "../../support/TempFiles.h"
#include "app/workspace/WorkspacePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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
    QString recovered() const { return QString::fromStdString(recoveredCopiesFolder()); }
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

// A document names every copy of it the user has not opened or dismissed, also once the file was
// written after the copy was kept; what the user opened or dismissed stays seen in a later run.
TEST(RecoveryCopy, EveryUnseenCopyIsNamedWhateverTheFilesTime) {
    Places places;
    std::string document = places.tmp.path("notes.tarlo.md");
    writeBytes(document, "old\n");
    std::optional<QString> first = keepRecoveryCopy(document, "first\n");
    std::optional<QString> second = keepRecoveryCopy(document, "second\n");
    ASSERT_TRUE(first && second);
    // Another program appends after the copies were kept.
    QFile file(QString::fromStdString(document));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(
        file.setFileTime(QFileInfo(*second).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    std::vector<QString> unseen = unseenRecoveryCopies(document);
    std::sort(unseen.begin(), unseen.end());
    std::vector<QString> both{*first, *second};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(unseen, both);
    markRecoveryCopySeen(*first);
    EXPECT_EQ(unseenRecoveryCopies(document), std::vector<QString>{*second});
    markRecoveryCopySeen(*second);
    EXPECT_TRUE(unseenRecoveryCopies(document).empty());
    // The copies themselves stay.
    EXPECT_EQ(readBytes(first->toStdString()), "first\n");
    removeRecoveryCopy(*first);
    EXPECT_FALSE(QFileInfo::exists(*first));
}

// The temporary fallback folder may have been made by anyone: one of another user's, one others
// may write, or a link is not used (the text goes to a private folder made afresh, and is named),
// and an index entry that is a path rather than a name is never announced.
TEST(RecoveryCopy, TheFallbackFolderIsUsedOnlyWhenItIsTheUsersOwn) {
    Places places;
    const QString fallback = QDir::tempPath() + "/tarlo-recovered-" + QString::number(::geteuid());
    std::string document = places.tmp.path("notes.tarlo.md");
    writeBytes(document, "old\n");
    writeBytes(places.tmp.path("attacker-file.md"), "planted\n");
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"another user's (made first by anyone)",
         [&] {
             QDir().mkpath(fallback);
             // Only root can give a folder away; as anyone else the group bit stands in.
             if (::geteuid() != 0 || ::chown(fallback.toLocal8Bit(), 65534, 65534) != 0)
                 ::chmod(fallback.toLocal8Bit(), 0770);
         }},
        {"writable by everyone", [&] { QDir().mkpath(fallback), ::chmod(fallback.toLocal8Bit(), 0777); }},
        {"writable by the group", [&] { QDir().mkpath(fallback), ::chmod(fallback.toLocal8Bit(), 0770); }},
        {"a link to another folder",
         [&] {
             QDir().mkpath(QString::fromStdString(places.tmp.path("elsewhere")));
             QFile::link(QString::fromStdString(places.tmp.path("elsewhere")), fallback);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The app-data folder cannot be made, so copies go to the temporary folder.
        QDir(places.recovered()).removeRecursively();
        QDir().mkpath(QFileInfo(places.recovered()).path());
        writeBytes(places.recovered().toStdString(), "a file where the folder would go");
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        for (const QString& fresh : QDir(QDir::tempPath()).entryList({"tarlo-recovered-*-*"}, QDir::Dirs))
            QDir(QDir::tempPath() + "/" + fresh).removeRecursively();
        c.make();
        // An index someone planted, naming a path out of the folder.
        QString planted = QFileInfo(fallback).isSymLink() ? QFileInfo(fallback).symLinkTarget() : fallback;
        writeBytes((planted + "/.documents").toStdString(),
                   "..%2F..%2Fattacker-file.md\t" +
                       QUrl::toPercentEncoding(QString::fromStdString(document)).toStdString() + "\n");
        EXPECT_TRUE(unseenRecoveryCopies(document).empty());
        std::optional<QString> copy = keepRecoveryCopy(document, "typed\n");
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->startsWith(fallback + "/")) << copy->toStdString();
        EXPECT_FALSE(copy->startsWith(planted + "/")) << copy->toStdString();
        EXPECT_EQ(readBytes(copy->toStdString()), "typed\n");
        struct stat st {};
        ASSERT_EQ(::lstat(QFileInfo(*copy).path().toLocal8Bit(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        // Found again, and only it.
        EXPECT_EQ(unseenRecoveryCopies(document), std::vector<QString>{*copy});
    }
    QFile::remove(fallback);
    QDir(fallback).removeRecursively();
}

// Index entries name files in the folder: a path, a link or a folder is never announced.
TEST(RecoveryCopy, IndexEntriesAreNamesInsideTheFolder) {
    Places places;
    std::string document = places.tmp.path("notes.tarlo.md");
    writeBytes(document, "old\n");
    std::optional<QString> copy = keepRecoveryCopy(document, "typed\n");
    ASSERT_TRUE(copy);
    QString folder = QFileInfo(*copy).path();
    writeBytes(places.tmp.path("outside.md"), "outside\n");
    QFile::link(QString::fromStdString(places.tmp.path("outside.md")), folder + "/a-link.tarlo.md");
    QDir().mkpath(folder + "/a-folder");
    std::string entry = "\t" + QUrl::toPercentEncoding(QString::fromStdString(document)).toStdString() + "\n";
    std::string index = readBytes((folder + "/.documents").toStdString());
    for (const char* name : {"..%2F..%2Foutside.md", "%2Fetc%2Fpasswd", "..", "a-link.tarlo.md", "a-folder"})
        index += name + entry;
    writeBytes((folder + "/.documents").toStdString(), index);
    EXPECT_EQ(unseenRecoveryCopies(document), std::vector<QString>{*copy});
    EXPECT_EQ(newerRecoveryCopies(document), std::vector<QString>{*copy});
}

// A copy says what it holds, in its name and to whoever asks; one whose text the file holds as it
// is now is not announced, whatever it holds.
TEST(RecoveryCopy, ACopyIsNamedForWhatItHoldsAndOneTheFileHoldsIsNotAnnounced) {
    Places places;
    std::string document = places.tmp.path("notes.tarlo.md");
    writeBytes(document, "the file now\n");
    const struct {
        const char* name;
        RecoveryKind kind;
        std::string text;
        const char* nameHas; // a word the copy's file name holds
        bool announced;
    } cases[] = {
        {"unsaved text", RecoveryKind::unsavedText, "typed\n", "-notes.tarlo.md", true},
        {"the file's text Keep Mine replaced", RecoveryKind::replacedFileText, "the agent's\n",
         "-replaced-notes.tarlo.md", true},
        {"unsaved text the file holds", RecoveryKind::unsavedText, "the file now\n", "-notes.tarlo.md",
         false},
        {"replaced text the file holds again", RecoveryKind::replacedFileText, "the file now\n",
         "-replaced-notes.tarlo.md", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> copy = keepRecoveryCopy(document, c.text, c.kind);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(QFileInfo(*copy).fileName().endsWith(c.nameHas)) << copy->toStdString();
        EXPECT_EQ(recoveryCopyKind(*copy), c.kind);
        std::vector<QString> unseen = unseenRecoveryCopies(document);
        EXPECT_EQ(std::find(unseen.begin(), unseen.end(), *copy) != unseen.end(), c.announced);
        markRecoveryCopySeen(*copy);
    }
}
