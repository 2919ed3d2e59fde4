// Building the file context menu for a Markdown file that 300 applications can open: the
// desktop's data is read afresh each time (300 desktop entries of a realistic size, each with
// localized names, the MIME cache and a mimeapps.list naming the default). One iteration is one
// menu; items counts the Open With entries.
#include "app/navigation/ApplicationRegistry.h"
#include "app/navigation/FileContextMenu.h"
#include "bench/BenchApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarlo;

namespace {

constexpr int kApplications = 300;

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

// Desktop folders holding kApplications editors of text/markdown; the system's file types.
struct Desktop {
    QTemporaryDir root;
    QString file;
    Desktop() {
        QString apps = root.filePath("system/applications");
        QByteArray cache = "[MIME Cache]\ntext/markdown=";
        for (int i = 0; i < kApplications; ++i) {
            QByteArray id = "org.example.Editor" + QByteArray::number(i) + ".desktop";
            QByteArray text = "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Editor " +
                              QByteArray::number(i) + "\nGenericName=Text Editor\nComment=Edits text\n";
            for (const char* lang : {"de", "fr", "es", "it", "ja", "pt_BR", "ru", "zh_CN"})
                text += QByteArray("Name[") + lang + "]=Editor " + QByteArray::number(i) + " " + lang + "\n" +
                        "Comment[" + lang + "]=Edits text in " + lang + "\n";
            text += "Exec=/usr/bin/editor" + QByteArray::number(i) +
                    " %F\nIcon=editor\nTerminal=false\n"
                    "Categories=Utility;TextEditor;\nMimeType=text/plain;text/markdown;\n"
                    "Keywords=text;editor;markdown;\n\n[Desktop Action new-window]\nName=New Window\n"
                    "Exec=/usr/bin/editor --new-window\n";
            write(apps + "/" + id, text);
            cache += id + ";";
        }
        write(apps + "/mimeinfo.cache", cache + "\n");
        write(root.filePath("config/mimeapps.list"),
              "[Default Applications]\ntext/markdown=org.example.Editor7.desktop;\n");
        QFile::link("/usr/share/mime", root.filePath("system/mime"));
        qputenv("XDG_DATA_DIRS", root.filePath("system").toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("home-data").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", root.filePath("etc").toUtf8());
        qputenv("LANG", "de_DE.UTF-8");
        file = root.filePath("notes.md");
        write(file, "# Notes\n");
    }
};

void BM_FileMenuWith300Applications(benchmark::State& state) {
    bench::ensureApplication("bench_app_file_menu");
    static Desktop desktop;
    int items = 0;
    for (auto _ : state) {
        QMenu menu;
        addFileContextMenu(menu, desktop.file, systemApplicationRegistry());
        items = static_cast<int>(menu.actions()[1]->menu()->actions().size()) - 2;
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_FileMenuWith300Applications)->Unit(benchmark::kMillisecond);

} // namespace
