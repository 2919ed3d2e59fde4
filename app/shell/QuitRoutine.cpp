#include "app/shell/QuitRoutine.h"

#include "app/canvas/CachedCard.h"
#include "app/canvas/ProseCard.h"
#include "app/document/DocumentWriteChain.h"
#include "app/workspace/WorkspaceSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tarlo {

namespace {

int signalPipe[2] = {-1, -1};
bool hangUpIgnored = false;

// Signal handlers may only write; the event loop reads the byte and quits properly.
void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

QuitRoutine& QuitRoutine::shared() {
    static QuitRoutine* routine = new QuitRoutine; // lives as long as the application
    return *routine;
}

void QuitRoutine::install() {
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &QuitRoutine::requestQuit);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { requestQuit(); });
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char byte;
            [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
            requestQuit();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        // The terminal that started the app closing: the same orderly end, typing written; a
        // hang-up ignored from the start (nohup) stays ignored.
        struct sigaction before {};
        ::sigaction(SIGHUP, nullptr, &before);
        hangUpIgnored = before.sa_handler == SIG_IGN;
        if (!hangUpIgnored) ::sigaction(SIGHUP, &action, nullptr);
    }
}

void QuitRoutine::reset() {
    disconnect(qApp, nullptr, this, nullptr);
    QApplication::setQuitOnLastWindowClosed(true);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, hangUpIgnored ? SIG_IGN : SIG_DFL);
    hangUpIgnored = false;
    if (signalPipe[0] >= 0) {
        for (auto* notifier : findChildren<QSocketNotifier*>()) delete notifier;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    flushers_.clear();
    quitting_ = false;
    DocumentQuiet::setQuitting(false);
    waiting_ = 0;
}

void QuitRoutine::addFlusher(Flusher flusher) {
    flushers_.push_back(std::move(flusher));
}

void QuitRoutine::requestQuit() {
    if (quitting_) return;
    quitting_ = true;
    // Before any flush or close: the workspace windows closing from here on stay remembered.
    WorkspaceSession::shared().markTerminating();
    emit aboutToFlush();
    waiting_ = static_cast<int>(flushers_.size()) + 1;
    for (const Flusher& flush : flushers_)
        flush([this] {
            QMetaObject::invokeMethod(
                this, [this] { finishOne(); }, Qt::QueuedConnection);
        });
    finishOne();
}

void QuitRoutine::finishOne() {
    if (--waiting_ > 0) return;
    endOnceWritesAreDone(0);
}

// A window closed just before (the last one, say) leaves its final write running without a view;
// that write's outcome keeps its text in a copy if it fails, so the app ends only after it.
void QuitRoutine::endOnceWritesAreDone(int waitedMs) {
    constexpr int stepMs = 20, giveUpMs = 60'000;
    if (DocumentWriteChain::busyChains() > 0 && waitedMs < giveUpMs) {
        QTimer::singleShot(stepMs, this, [this, waitedMs] { endOnceWritesAreDone(waitedMs + stepMs); });
        return;
    }
    emit aboutToEnd();
    QApplication::exit(0);
}

bool QuitRoutine::workersOutlastQuit(int graceMs) const {
    if (!quitting_ || DocumentWriteChain::busyChains() > 0) return false;
    QElapsedTimer clock;
    clock.start();
    CachedCard::drawingWorkers().clear(); // images not begun are wanted by no window now
    for (QThreadPool* pool :
         {QThreadPool::globalInstance(), &ProseCard::stylingWorkers(), &CachedCard::drawingWorkers()})
        if (!pool->waitForDone(std::max(0, graceMs - int(clock.elapsed())))) return true;
    return false;
}

} // namespace tarlo
