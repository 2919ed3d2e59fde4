// Developer helper: opens a document in a doc window off screen and saves what a user would see,
// so drawings can be looked at in light and dark without a display. The device pixel ratio
// comes from QT_SCALE_FACTOR.
//   tarlo-shot FILE OUT.png [dark] [column] [WxH] [zoom=S] [pan=X,Y] [fit]
#include "app/canvas/CanvasController.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/WindowRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <iostream>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: tarlo-shot FILE OUT.png [dark] [column] [WxH] [zoom=S] [pan=X,Y] [fit]\n";
        return 2;
    }
    // Settings stay in a folder of their own, so the user's appearance choice is left alone.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName("tarlo-shot");
    bool dark = false, column = false, fit = false;
    QSize size(1000, 720);
    std::optional<double> zoom;
    QPointF pan;
    for (int i = 3; i < argc; ++i) {
        QString a = argv[i];
        if (a == "dark")
            dark = true;
        else if (a == "column")
            column = true;
        else if (a == "fit")
            fit = true;
        else if (a.startsWith("zoom="))
            zoom = a.mid(5).toDouble();
        else if (a.startsWith("pan="))
            pan = QPointF(a.mid(4).section(',', 0, 0).toDouble(), a.mid(4).section(',', 1, 1).toDouble());
        else if (a.contains('x'))
            size = QSize(a.section('x', 0, 0).toInt(), a.section('x', 1, 1).toInt());
    }
    tarlo::AppearanceWatch::shared().set(dark ? tarlo::AppAppearance::dark : tarlo::AppAppearance::light);
    QElapsedTimer opened;
    opened.start();
    tarlo::DocWindow* w = tarlo::WindowRegistry::shared().openDoc(QString::fromLocal8Bit(argv[1]));
    w->resize(size);
    tarlo::DocumentView* view = w->content()->documentView();
    if (column && view) view->setDocumentView(true);
    auto settle = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 400) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // No event loop runs here, so views replaced with deleteLater go only when asked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    settle();
    if (view && view->camera() && (fit || zoom || !pan.isNull())) {
        tarlo::CanvasController* c = view->camera();
        if (fit) c->fitToWidth();
        c->apply({zoom.value_or(c->scale()), c->offset() + pan});
        settle();
    }
    QElapsedTimer grabbed;
    grabbed.start();
    QImage frame = w->grab().toImage();
    std::cerr << "open+settle " << opened.elapsed() << " ms, grab " << grabbed.elapsed() << " ms, "
              << frame.width() << "x" << frame.height() << " px\n";
    return frame.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
