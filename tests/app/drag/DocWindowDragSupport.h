#pragma once
// A real document window at scale 2 for the drag tests: opens a document, finds its diagram
// card, maps drawing points to the viewport and reads the file back.

#include "../canvas/CanvasTestSupport.h"
#include "../shell/ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace tarlo::test {

class DocWindowDragTest : public ::testing::Test {
  protected:
    // fileName is the document's name inside the temporary directory.
    explicit DocWindowDragTest(QString fileName) : fileName_(std::move(fileName)) {}

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        useTemporarySettings(dir);
    }
    void TearDown() override { deleteTopLevelWindows(); }

    // Opens text in a shown window at scale 2; canvas edit on unless defaults.
    DocumentView* open(const std::string& text, bool defaults = false) {
        if (!defaults) QSettings().setValue(kCanvasEditSetting, true);
        path = writeFile(dir, fileName_, text);
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        if (!w) return nullptr;
        view = w->content()->documentView();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        view->canvasView()->camera().apply({2, {0, 0}});
        QCoreApplication::processEvents();
        return view;
    }
    // The first diagram card of the document.
    DiagramCard* card() const {
        for (size_t i = 0; i < view->document()->blocks.size(); ++i)
            if (auto* c = dynamic_cast<DiagramCard*>(view->documentCanvas()->card(static_cast<int>(i))))
                return c;
        return nullptr;
    }
    // A point of the drawing, on the canvas's viewport.
    QPointF onScreen(Point p) const {
        DiagramCard* c = card();
        return view->canvasView()->mapFromScene(c->mapToScene(c->innerRect().topLeft() + QPointF(p.x, p.y)));
    }
    QWidget* viewport() const { return view->canvasView()->viewport(); }
    std::string read() const {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }
    void doubleClick(QPointF at) {
        mouse(viewport(), QEvent::MouseButtonPress, at);
        mouse(viewport(), QEvent::MouseButtonRelease, at);
        mouse(viewport(), QEvent::MouseButtonDblClick, at);
        mouse(viewport(), QEvent::MouseButtonRelease, at);
    }

    QTemporaryDir dir;
    QString path;
    DocumentView* view = nullptr;

  private:
    QString fileName_;
};

} // namespace tarlo::test
