// The strip above a document: a notice the user closed stays closed for that document and that
// state, also in the next run; another document, or a new state, shows its own.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/document/RecoveryCopy.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

class NoticeStrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    // A fresh window on the document, as the next run opens it, and its strip's text.
    QString stripOf(const QString& path) {
        test::deleteTopLevelWindows();
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->show();
        EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return w->content()->documentView(); }, 5000));
        strip = w->content()->documentView()->noticeBar();
        return strip->text();
    }
    QTemporaryDir dir;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", dir.filePath("data")}; // where recovery copies go
    NoticeBar* strip = nullptr;
};

TEST_F(NoticeStrip, AClosedNoticeStaysClosedForItsDocumentAndStateOnly) {
    QString plan = test::writeFile(dir, "plan.tarlo.md", "# Plan\n");
    QString other = test::writeFile(dir, "other.tarlo.md", "# Other\n");
    ASSERT_TRUE(keepRecoveryCopy(plan.toStdString(), "# Plan, unsaved\n"));
    ASSERT_TRUE(keepRecoveryCopy(other.toStdString(), "# Other, unsaved\n"));

    QString shown = stripOf(plan);
    ASSERT_TRUE(shown.contains("A copy of your unsaved text of plan.tarlo.md")) << shown.toStdString();
    strip->findChild<QToolButton*>("noticeClose")->click();
    EXPECT_TRUE(strip->text().isEmpty());

    EXPECT_TRUE(stripOf(plan).isEmpty()) << "closed, also in the next run";
    EXPECT_FALSE(stripOf(other).isEmpty()) << "another document's notice";

    // A new state of the same document is a notice of its own.
    ASSERT_TRUE(keepRecoveryCopy(plan.toStdString(), "# Plan, unsaved again\n"));
    EXPECT_TRUE(stripOf(plan).contains("more copies are kept")) << strip->text().toStdString();
}

} // namespace
} // namespace tarlo
