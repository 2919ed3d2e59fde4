#pragma once
// Documents and folders the shell tests share.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <fstream>
#include <sstream>
#include <string>

namespace tarlo::test {

// A document with one flowchart of three nodes and a title.
inline constexpr const char* kFlowDoc = "---\ntitle: Plan A\n---\n# A\n\n```mermaid\nflowchart "
                                        "LR\nparse[Parse] --> lay[Lay out]\nlay --> draw[Draw]\n```\n";
inline constexpr const char* kPlainDoc =
    "# B\n\nSome prose.\n\n```mermaid\nflowchart TD\nx[Start] --> y[End]\n```\n";

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// The file's bytes as they are on disk.
inline std::string readBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Settings of this test run go to dir, starting empty.
inline void useTemporarySettings(const QTemporaryDir& dir) {
    QCoreApplication::setOrganizationName("tarlo-test");
    QCoreApplication::setApplicationName("tarlo-test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    QSettings().clear();
}

// An environment variable set for as long as the object lives, then put back as it was.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        saved_ = qgetenv(name);
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

// Closes every window a test left open, so the next starts with none.
inline void deleteTopLevelWindows() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget()) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
}

} // namespace tarlo::test
