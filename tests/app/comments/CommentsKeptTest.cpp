// Comment changes belong to their document, not to the window that showed it: a save that failed
// survives a switch to another document and a quit, and lands once the file can be written;
// records made for an older sidecar survive a switch; a sidecar too large to read is named.
#include "../../support/Waiting.h"
#include "../shell/ShellTestSupport.h"

#include "../../support/CommentDocuments.h"
#include "../../support/CommentPlaces.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentElement.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/WindowAgent.h"
#include "app/workspace/RepoStore.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {
namespace {

using test::fence;
using test::kIntro;

const std::string kChain = fence("flowchart TB\nA[Alpha] --> B[Beta]\nB --> C[Gamma]\nC -->|no| D[Delta]");
const std::string kOther = "# Other\n\nAnother document.\n\n";

class CommentsKept : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
    }
    void TearDown() override {
        CommentStore::waitForSaved();
        window.reset();
        setAlertPrompt(nullptr);
    }

    QString sidecar() const { return dir.filePath("a.tarlo.comments.json"); }
    void open(const QString& path) {
        window = std::make_unique<DocWindow>(path);
        window->show();
        ASSERT_TRUE(shows(path));
    }
    DocumentView* view() const { return window->content()->documentView(); }
    CommentStore* store() const { return view()->commentStore(); }
    // Waits until the window shows path with its cards laid out.
    bool shows(const QString& path) const {
        return ::tarlo::testing::waitUntil(
            [&] {
                return view() && view()->path() == path.toStdString() && view()->documentCanvas() &&
                       view()->document() && !view()->documentCanvas()->cardFrames().outer().empty();
            },
            10000);
    }
    // Shows another document of the folder, as `tarlo goto` does, and waits for it.
    void switchTo(const QString& path) {
        ASSERT_TRUE(::tarlo::testing::waitUntil(
            [&] { return window->content()->store().doc(path.toStdString()).has_value(); }, 10000));
        window->content()->agent().select(path.toStdString());
        ASSERT_TRUE(shows(path));
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Comment& c : store()->comments()) out.push_back(c.text);
        return out;
    }
    std::vector<std::string> savedTexts() const {
        CommentStore::waitForSaved();
        std::vector<std::string> out;
        for (const Comment& c : readCommentSidecar(sidecar().toStdString()).comments) out.push_back(c.text);
        return out;
    }
    // Comments "first" and "second" on the diagram; then the sidecar cannot be written (its path
    // is a folder), "first" is deleted and "added" placed.
    void failToSave(const QString& a) {
        Comment first{"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162", 1, {0, 0}, "first", std::nullopt,
                      CommentBlockAnchor{1, {0.3, 0.5}}};
        Comment second{"C07A5E11-2B3C-4D5E-8F60-718293A4B5C6", 2, {0, 0}, "second", std::nullopt,
                       CommentBlockAnchor{1, {0.6, 0.5}}};
        writeFileAtomically(sidecar().toStdString(), encodeComments({first, second}));
        open(a);
        ASSERT_EQ(texts(), (std::vector<std::string>{"first", "second"}));
        // A save the opening started (recording the elements) would put the file back between
        // its removal and the folder taking its place.
        CommentStore::waitForSaved();
        ASSERT_TRUE(QFile::remove(sidecar()));
        ASSERT_TRUE(QDir().mkpath(sidecar()));
        ASSERT_TRUE(store()->removeNumbered(1));
        Comment added = store()->addComment(view()->documentCanvas()->cardFrames().outer().at(1).center(),
                                            PointAnchorPolicy::containingCard);
        store()->setText("added", added.id);
        store()->setFocusedID(std::nullopt);
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return store()->saveFailure().has_value(); }, 10000));
    }
    // Waits until the sidecar holds the changes made in failToSave.
    bool savedBoth() const {
        return ::tarlo::testing::waitUntil(
            [&] {
                return savedTexts() == std::vector<std::string>{"second", "added"};
            },
            10000);
    }

    QTemporaryDir dir;
    QStringList alerts;
    std::unique_ptr<DocWindow> window;
};

TEST_F(CommentsKept, AFailedSaveSurvivesASwitchAndLandsOnceTheFileCanBeWritten) {
    QString a = test::writeFile(dir, "a.tarlo.md", kIntro + kChain);
    QString b = test::writeFile(dir, "b.tarlo.md", kOther);
    failToSave(a);
    switchTo(b);
    EXPECT_TRUE(store()->comments().empty());
    switchTo(a);
    EXPECT_EQ(texts(), (std::vector<std::string>{"second", "added"})) << "the changes came back";
    NoticeBar* strip = view()->noticeBar();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return strip->isVisible(); }, 10000))
        << "and the strip with them";
    EXPECT_TRUE(strip->text().contains("a.tarlo.comments.json")) << strip->text().toStdString();

    ASSERT_TRUE(QDir(sidecar()).removeRecursively());
    EXPECT_TRUE(savedBoth());
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !strip->isVisible(); }, 10000));
}

// Written even while another document is shown.
TEST_F(CommentsKept, AFailedSaveLandsWhileAnotherDocumentIsShown) {
    QString a = test::writeFile(dir, "a.tarlo.md", kIntro + kChain);
    QString b = test::writeFile(dir, "b.tarlo.md", kOther);
    failToSave(a);
    switchTo(b);
    ASSERT_TRUE(QDir(sidecar()).removeRecursively());
    EXPECT_TRUE(savedBoth());
    EXPECT_TRUE(::tarlo::testing::waitUntil([] { return CommentStore::released().empty(); }, 10000))
        << "nothing more to keep";
}

// At the app's end the changes go to a recovery copy; opening the document again names the copy,
// shows the changes and writes them once it can.
TEST_F(CommentsKept, AFailedSaveSurvivesAQuitThroughItsCopy) {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QString a = test::writeFile(dir, "a.tarlo.md", kIntro + kChain);
    failToSave(a);
    emit QuitRoutine::shared().aboutToEnd();
    window.reset();
    CommentStore::dropReleased(); // the process ends
    open(a);
    EXPECT_EQ(texts(), (std::vector<std::string>{"second", "added"}));
    ASSERT_TRUE(store()->recoveredFrom());
    QString copy = QString::fromStdString(*store()->recoveredFrom());
    EXPECT_TRUE(copy.startsWith(data.path())) << copy.toStdString();
    NoticeBar* strip = view()->noticeBar();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return strip->text().contains(copy); }, 10000))
        << strip->text().toStdString();

    ASSERT_TRUE(QDir(sidecar()).removeRecursively());
    EXPECT_TRUE(savedBoth());
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !QFile::exists(copy); }, 10000))
        << "a copy that reached the file is not offered again";
    window.reset();
    open(a);
    EXPECT_FALSE(store()->recoveredFrom());
    EXPECT_EQ(texts(), (std::vector<std::string>{"second", "added"}));
}

using test::elementCentre;

// A sidecar written before elements were recorded: the records the window makes for it in memory
// go with the document's store, so an insertion made while another document is shown is followed.
TEST_F(CommentsKept, RecordsMadeForAnOlderSidecarSurviveASwitch) {
    QString a = test::writeFile(dir, "a.tarlo.md", kIntro + kChain);
    QString b = test::writeFile(dir, "b.tarlo.md", kOther);
    const SourceTarget targets[] = {
        SourceTarget{SourceTarget::Node{"A"}}, SourceTarget{SourceTarget::Node{"B"}},
        SourceTarget{SourceTarget::Node{"C"}}, SourceTarget{SourceTarget::Node{"D"}},
        SourceTarget{SourceTarget::Edge{"C", "D", 2}}};
    // The older file: block anchors only, made where the elements stand.
    open(a);
    std::vector<Comment> older;
    for (const SourceTarget& t : targets) {
        std::optional<CommentBlockAnchor> anchor =
            store()->blockAnchor(elementCentre(*store(), 1, t), PointAnchorPolicy::containingCard);
        ASSERT_TRUE(anchor) << "target " << older.size();
        older.push_back(
            Comment{makeUUID(), int64_t(older.size() + 1), {0, 0}, "on it", std::nullopt, anchor});
    }
    window.reset();
    writeFileAtomically(sidecar().toStdString(), encodeComments(older));

    open(a);
    std::vector<std::string> before;
    for (const Comment& c : store()->comments())
        before.push_back(contextLine(*store(), c, view()->document()->blocks, "a.tarlo.md"));
    ASSERT_EQ(before[1], "a.tarlo.md:5 [B \"Beta\"]");
    ASSERT_EQ(before[4], "a.tarlo.md:7 [C->D]");
    switchTo(b);
    // Inserted at the top: every element moves down on the card.
    writeFileAtomically(a.toStdString(),
                        kIntro + fence("flowchart TB\nZ[Zero] --> A[Alpha]\nA --> B[Beta]\nB --> C[Gamma]\n"
                                       "C -->|no| D[Delta]\nC -->|retry| A"));
    switchTo(a);
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return view()->document()->blocks[1].diagram()->rawSource.find("Zero") != std::string::npos; },
        10000));
    const std::vector<std::string> expected = {"a.tarlo.md:5 [A \"Alpha\"]", "a.tarlo.md:6 [B \"Beta\"]",
                                               "a.tarlo.md:7 [C \"Gamma\"]", "a.tarlo.md:8 [D \"Delta\"]",
                                               "a.tarlo.md:8 [C->D]"};
    std::vector<std::string> after;
    for (const Comment& c : store()->comments())
        after.push_back(contextLine(*store(), c, view()->document()->blocks, "a.tarlo.md"));
    EXPECT_EQ(after, expected);
}

// A sidecar over the size limit is not read; the reader is told where it was kept, as for one
// that does not decode, and the file stays until a save replaces it.
TEST_F(CommentsKept, AnOversizedSidecarIsNamedInANotice) {
    QString a = test::writeFile(dir, "a.tarlo.md", kIntro + kChain);
    writeFileAtomically(sidecar().toStdString(), "[");
    ASSERT_EQ(::truncate(sidecar().toLocal8Bit().constData(), off_t(kMaxCommentSidecarBytes) + 1), 0);
    open(a);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !alerts.isEmpty(); }, 10000));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("\u201Ca.tarlo.comments.json\u201D could not be read"))
        << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains("a.tarlo.comments.json.unreadable")) << alerts[0].toStdString();
    EXPECT_EQ(QFileInfo(sidecar()).size(), qint64(kMaxCommentSidecarBytes) + 1) << "not moved away";
    EXPECT_EQ(QFileInfo(sidecar() + ".unreadable").size(), qint64(kMaxCommentSidecarBytes) + 1);

    Comment c = store()->addComment(view()->documentCanvas()->cardFrames().outer().at(1).center(),
                                    PointAnchorPolicy::containingCard);
    store()->setText("new", c.id);
    store()->setFocusedID(std::nullopt);
    EXPECT_EQ(savedTexts(), std::vector<std::string>{"new"});
    EXPECT_EQ(QFileInfo(sidecar() + ".unreadable").size(), qint64(kMaxCommentSidecarBytes) + 1);
    EXPECT_FALSE(QFile::exists(sidecar() + ".unreadable-2")) << "kept once";
}

} // namespace
} // namespace tarlo
