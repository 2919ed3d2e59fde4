#include "app/publish/TokenStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <functional>

namespace tarlo {

namespace {

const QString kService = QStringLiteral("com.usetarlo.account");
const QString kAccount = QStringLiteral("publish-token");
constexpr int kJobLimitMs = 5000;
constexpr int kBusCallLimitMs = 2000;

QDBusMessage busCall(QDBusConnection& bus, const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", method);
    call.setArguments(args);
    return bus.call(call, QDBus::Block, kBusCallLimitMs);
}

// Asked before any job starts: a job without a bus or a secret service can stall for long.
bool secretServiceReachable() {
    if (!QCoreApplication::instance()) return false;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // Without an address only the per-user socket counts; never start a bus on our own.
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + "/bus")) return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QStringList services = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"};
    for (const QString& name : services) {
        QDBusMessage reply = busCall(bus, "NameHasOwner", {name});
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool()) return true;
    }
    QDBusMessage reply = busCall(bus, "ListActivatableNames", {});
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    QStringList activatable = reply.arguments().value(0).toStringList();
    for (const QString& name : services)
        if (activatable.contains(name)) return true;
    return false;
}

// Runs a job to its end or the time limit and hands it to read; a job still running then is
// left to delete itself, and its late end reaches nothing of ours.
void runJob(QKeychain::Job* job, const std::function<void(QKeychain::Job&)>& read) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kAccount);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        read(*done);
        loop.quit();
    });
    QTimer::singleShot(kJobLimitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec();
}

} // namespace

std::optional<std::string> loadPublishToken() {
    if (!secretServiceReachable()) return std::nullopt;
    std::optional<std::string> token;
    auto* job = new QKeychain::ReadPasswordJob(kService);
    runJob(job, [&](QKeychain::Job& done) {
        if (done.error() == QKeychain::NoError)
            token = static_cast<QKeychain::ReadPasswordJob&>(done).textData().toStdString();
    });
    return token;
}

bool deletePublishToken() {
    if (!secretServiceReachable()) return false;
    bool gone = false;
    runJob(new QKeychain::DeletePasswordJob(kService), [&](QKeychain::Job& done) {
        gone = done.error() == QKeychain::NoError || done.error() == QKeychain::EntryNotFound;
    });
    return gone;
}

bool savePublishToken(const std::string& token) {
    if (!secretServiceReachable()) return false;
    deletePublishToken();
    bool stored = false;
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(QString::fromStdString(token));
    runJob(job, [&](QKeychain::Job& done) { stored = done.error() == QKeychain::NoError; });
    return stored;
}

} // namespace tarlo
