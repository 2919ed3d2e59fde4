// The acknowledgements: made from the installed packages at build time, complete for what the
// programs link and load, shown as plain text.

#include "ShellTestSupport.h"

#include "app/shell/AcknowledgementsWindow.h"
#include "app/shell/WindowRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Hands back standard output alone. The exit code and the error stream are dropped, so a program
// that is missing, fails or runs past the time limit shows up as an empty or short string. Callers
// that depend on the output therefore check that it is not empty before reading it.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000); // dpkg over every library is slow on a busy machine
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every acknowledged Debian package.
QSet<QString> acknowledgedPackages() {
    QSet<QString> all;
    // One entry can cover several packages, named in a single string with spaces between them.
    // Empty parts are skipped, so a doubled space adds no empty name to the set.
    for (const ThirdPartyLicense& l : ThirdPartyLicense::all())
        for (const QString& p : QString(l.packages).split(' ', Qt::SkipEmptyParts)) all << p;
    return all;
}

// The name must match exactly, case included. The result points into the list itself, and is null
// when no entry has that name, so callers assert on it first.
const ThirdPartyLicense* entry(const char* name) {
    for (const ThirdPartyLicense& l : ThirdPartyLicense::all())
        if (QString(l.name) == name) return &l;
    return nullptr;
}

// Not acknowledged: the C library and the compiler's runtime.
bool systemPackage(const QString& p) {
    return p == "libc6" || p == "libgcc-s1" || p == "libstdc++6";
}

TEST(Acknowledgements, TextsAreTheInstalledCopyrightFiles) {
    const ThirdPartyLicense* qt = entry("Qt");
    ASSERT_TRUE(qt);
    QFile copyright("/usr/share/doc/libqt6core6/copyright");
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    QByteArray bytes = copyright.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(QByteArray(qt->text).startsWith(bytes));
    EXPECT_TRUE(QByteArray(qt->text).contains("----- /usr/share/common-licenses/LGPL-3 -----"))
        << "a cited common licence follows";
    // No shell is involved, so ${Version} reaches dpkg-query unexpanded. The format has no newline
    // at its end, which lets the output be compared without trimming.
    EXPECT_EQ(QString(qt->version), run("dpkg-query", {"-W", "-f=${Version}", "libqt6core6"}));
    for (const ThirdPartyLicense& l : ThirdPartyLicense::all()) {
        EXPECT_GT(std::strlen(l.text), 100u) << l.name;
        EXPECT_FALSE(QString(l.version).isEmpty()) << l.name;
    }
    // Neighbours must be strictly ascending without regard to case, so two entries whose names
    // differ in case alone fail here as well.
    for (size_t i = 1; i < ThirdPartyLicense::all().size(); ++i)
        EXPECT_LT(QString(ThirdPartyLicense::all()[i - 1].name)
                      .compare(ThirdPartyLicense::all()[i].name, Qt::CaseInsensitive),
                  0)
            << "ordered by name";
}

TEST(Acknowledgements, EveryLinkedOrLoadedLibraryHasAnEntry) {
    QSet<QString> acknowledged = acknowledgedPackages();
    QSet<QString> libraries;
    QString folder = QFileInfo(TARLO_BINARY).absolutePath();
    for (const char* program : {"tarlo-app", "tarlo-draw", "tarlo-tool"}) {
        QString out = run("readelf", {"-d", folder + "/" + program});
        ASSERT_FALSE(out.isEmpty()) << program;
        // Takes the name between the brackets: "(NEEDED)  Shared library: [libQt6Core.so.6]" gives
        // libQt6Core.so.6.
        QRegularExpression lib("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]");
        for (auto m = lib.globalMatch(out); m.hasNext();) libraries << m.next().captured(1);
    }
    // The packages owning each library ("owner[:arch], ...: path" a line); one of them must be
    // acknowledged (the same name may also come in another architecture's package).
    QStringList patterns;
    // The star stands for whatever folder holds the library. It is matched by dpkg itself, as no
    // shell sees the argument.
    for (const QString& l : libraries) patterns << "*/" + l;
    QMap<QString, QSet<QString>> owners;
    for (const QString& line : run("dpkg", QStringList{"-S"} + patterns).split('\n', Qt::SkipEmptyParts)) {
        QString path = line.section(": ", 1);
        // For "libqt6core6:amd64: /usr/lib/libQt6Core.so.6" the part before the first ": " is
        // "libqt6core6:amd64", and cutting that at its colon leaves libqt6core6. The colon before
        // the architecture has no space after it, so it does not split the line.
        for (const QString& owner : line.section(": ", 0, 0).split(", "))
            owners[QFileInfo(path).fileName()] << owner.section(':', 0, 0);
    }
    for (const QString& l : libraries) {
        // A library that dpkg finds in no package must fail here, since it would otherwise have no
        // owner to check.
        ASSERT_TRUE(owners.contains(l)) << l.toStdString();
        bool covered = false;
        for (const QString& p : owners[l]) covered |= systemPackage(p) || acknowledged.contains(p);
        EXPECT_TRUE(covered) << l.toStdString() << " has no entry";
    }
    // What the image encoders load.
    for (const char* package : {"libx265-199", "libaom3"}) {
        EXPECT_TRUE(acknowledged.contains(package)) << package;
        QString depends = run("dpkg-query", {"-W", "-f=${Depends}", package});
        ASSERT_FALSE(depends.isEmpty()) << package;
        for (const QString& d : depends.split(',', Qt::SkipEmptyParts)) {
            // Drops the version condition: "libc6 (>= 2.34)" becomes libc6. Where alternatives are
            // given, as in "a | b", the first is the one checked.
            QString p = d.trimmed().section(' ', 0, 0);
            EXPECT_TRUE(systemPackage(p) || acknowledged.contains(p)) << p.toStdString() << " has no entry";
        }
    }
}

TEST(Acknowledgements, WindowOpensOnNothingAndShowsTextLiterally) {
    QMainWindow* window = WindowRegistry::shared().openAcknowledgements();
    ASSERT_TRUE(window);
    auto* detail = window->findChild<QStackedWidget*>("acknowledgementDetail");
    auto* list = window->findChild<QListWidget*>("acknowledgementList");
    ASSERT_TRUE(detail && list);
    auto* placeholder = qobject_cast<QLabel*>(detail->currentWidget());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), "No package selected");
    EXPECT_EQ(list->count(), static_cast<int>(ThirdPartyLicense::all().size()));
    // A copyright file naming an e-mail address in angle brackets shows it as written.
    int row = -1;
    // Such an address would disappear if the text were taken for HTML, which makes it a good probe
    // for literal display. The index also serves as the list row, so rows and entries must be in
    // the same order.
    for (size_t i = 0; i < ThirdPartyLicense::all().size(); ++i)
        if (QString(ThirdPartyLicense::all()[i].text).contains(QRegularExpression("<[^>\\s]+@[^>\\s]+>"))) {
            row = static_cast<int>(i);
            break;
        }
    ASSERT_GE(row, 0);
    list->setCurrentRow(row);
    auto* text = detail->currentWidget()->findChild<QPlainTextEdit*>("licenseText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(),
              QString::fromUtf8(ThirdPartyLicense::all()[static_cast<size_t>(row)].text));
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(detail->currentWidget()->findChild<QLabel*>("acknowledgementSource"));
    EXPECT_EQ(WindowRegistry::shared().openAcknowledgements(), window) << "one window";
    test::deleteTopLevelWindows();
}

} // namespace
} // namespace tarlo
