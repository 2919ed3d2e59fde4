// The desktop's registry read from temporary freedesktop folders: defaults, associations, names
// and starting an application without a shell.
#include "app/navigation/ApplicationRegistry.h"
#include "../../support/Waiting.h"
#include "app/navigation/FileContextMenu.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

// Builds a throwaway desktop in a temporary folder and checks what the application registry and
// the file context menu make of it. The SystemRegistry fixture points the XDG variables into that
// folder and ScopedEnv restores them afterwards; tests first write entries, caches and association
// lists with the fixture's helpers, then query. Further tests start a recording script, catch the
// URL opened for a folder and check the splitting of Exec lines by itself. PrintTo stands in the
// global namespace because GoogleTest finds it through the namespace of the printed type.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tarlo {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    // Saves the old value only the first time a name is touched, so a variable changed several
    // times in one test still returns to what it was before the first change.
    void set(const char* name, const QByteArray& value) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value);
    }
    void unset(const char* name) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qunsetenv(name);
    }
    ~ScopedEnv() {
        // A null value means the variable did not exist and is removed again; one that was set but
        // empty is put back as empty.
        for (auto it = saved_.begin(); it != saved_.end(); ++it)
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
    }

  private:
    // Old values by variable name, shared by set and unset so that both can be used on one name.
    QHash<QByteArray, QByteArray> saved_;
};

class SystemRegistry : public ::testing::Test {
  protected:
    // AssociationRules calls this again for each case, so it has to work on any fresh root and not
    // only once per test.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The data and config folders all lie under root, which keeps the machine's own
        // applications out of the results. dir also creates them: the system folder must exist
        // before the link is made inside it.
        env.set("XDG_DATA_HOME", dir("home-data").toUtf8());
        env.set("XDG_DATA_DIRS", dir("system").toUtf8());
        // The system's file types, without its applications.
        QFile::link("/usr/share/mime", root.filePath("system/mime"));
        env.set("XDG_CONFIG_HOME", dir("config").toUtf8());
        env.set("XDG_CONFIG_DIRS", dir("etc").toUtf8());
        // Otherwise the desktop the tests run under could bring in an association list of its own,
        // as gnome-mimeapps.list does in a case below.
        env.unset("XDG_CURRENT_DESKTOP");
        // LC_ALL outranks the other locale variables, so names come out untranslated unless a test
        // sets another locale.
        env.set("LC_ALL", "C");
        env.unset("LC_MESSAGES");
    }

    QString dir(const QString& name) {
        QDir(root.path()).mkpath(name);
        return root.filePath(name);
    }
    // Creates missing folders on the way and replaces a file that is already there, so a test may
    // write the same entry repeatedly. Returns the full path.
    QString write(const QString& relative, const QByteArray& text) {
        QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    // A desktop entry in a folder of desktop entries.
    QString entry(const QString& folder, const QString& file, const QByteArray& name,
                  const QByteArray& more = "Exec=true %f\n") {
        // The extra text follows the name in the same group and replaces the default Exec line, so
        // a caller that passes it must bring its own Exec if the entry is to start.
        return write(folder + "/applications/" + file,
                     "[Desktop Entry]\nType=Application\nName=" + name + "\n" + more);
    }
    QString file(const QString& name) { return write("docs/" + name, "# x\n"); }

    static QStringList ids(const std::vector<DesktopApplication>& apps) {
        QStringList out;
        for (const DesktopApplication& a : apps) out << a.id;
        return out;
    }

    // Declared before env and so destroyed after it: the variables are restored before the folder
    // they point to is deleted.
    QTemporaryDir root;
    ScopedEnv env;
    // One registry answers for all the cases of a test while the folders and variables change
    // under it, so each query has to reflect their present state.
    ApplicationRegistry& registry = systemApplicationRegistry();
};

// A is named by both the default list and the cache, yet must appear once among the candidates,
// and first.
TEST_F(SystemRegistry, DefaultAndCandidatesOfAMarkdownFile) {
    entry("system", "a.desktop", "A");
    entry("system", "b.desktop", "B");
    write("system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=a.desktop;b.desktop;\n");
    write("config/mimeapps.list", "[Default Applications]\ntext/markdown=a.desktop;\n");
    QString path = file("readme.md");

    FileApplications apps = registry.applicationsFor(path);
    ASSERT_TRUE(apps.defaultApplication);
    EXPECT_EQ(apps.defaultApplication->name, "A");
    EXPECT_EQ(ids(apps.candidates), (QStringList{"a.desktop", "b.desktop"}));

    QMenu menu;
    addFileContextMenu(menu, path, registry);
    // Guards the indexing below: action 0 opens the default, and action 1 holds the submenu of
    // applications.
    ASSERT_GE(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Open in A");
    QStringList with;
    // A separator has no text, so a dash stands for it and its place in the menu is checked too.
    for (QAction* a : menu.actions()[1]->menu()->actions()) with << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(with, (QStringList{"A (default)", "B", "-", "Other…"}));
}

TEST_F(SystemRegistry, NothingRegisteredGivesPlainOpen) {
    QMenu menu;
    addFileContextMenu(menu, file("readme.md"), registry);
    EXPECT_EQ(menu.actions()[0]->text(), "Open");
    QStringList with;
    // Separators are not replaced here: one would add an empty string and fail the comparison, so
    // the submenu must hold the single row and no separator.
    for (QAction* a : menu.actions()[1]->menu()->actions()) with << a->text();
    EXPECT_EQ(with, QStringList{"Other…"});
}

TEST_F(SystemRegistry, AssociationRules) {
    struct Case {
        const char* name;
        // Paths are relative to root. The entries a.desktop and b.desktop exist in the system
        // folder in every case, so rows list only what they add.
        std::vector<std::pair<QString, QByteArray>> files;
        // The value for XDG_CURRENT_DESKTOP, with empty meaning unset. It is a list separated by
        // colons: in "ubuntu:GNOME" the second name, in small letters, leads to
        // gnome-mimeapps.list.
        QByteArray desktop;
        QString expectedDefault; // empty: none
        // Order matters. Where the user's list removes a.desktop, neither the addition in etc nor
        // the cache brings it back, so b.desktop alone is left.
        QStringList expectedCandidates;
    } cases[] = {
        {"the cache alone: its first is the default",
         {{"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=b.desktop;a.desktop;\n"}},
         "",
         "b.desktop",
         {"b.desktop", "a.desktop"}},
        {"the desktop's own list comes first",
         {{"config/mimeapps.list", "[Default Applications]\ntext/markdown=a.desktop\n"},
          {"config/gnome-mimeapps.list", "[Default Applications]\ntext/markdown=b.desktop\n"}},
         "ubuntu:GNOME",
         "b.desktop",
         {"b.desktop"}},
        {"a default that is not installed falls through",
         {{"config/mimeapps.list", "[Default Applications]\ntext/markdown=gone.desktop;a.desktop;\n"}},
         "",
         "a.desktop",
         {"a.desktop"}},
        {"added associations come before the cache",
         {{"config/mimeapps.list", "[Added Associations]\ntext/markdown=b.desktop;\n"},
          {"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=a.desktop;\n"}},
         "",
         "b.desktop",
         {"b.desktop", "a.desktop"}},
        {"removed associations hide less important ones",
         {{"config/mimeapps.list", "[Removed Associations]\ntext/markdown=a.desktop;\n"},
          {"etc/mimeapps.list", "[Added Associations]\ntext/markdown=a.desktop;\n"},
          {"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=a.desktop;b.desktop;\n"}},
         "",
         "b.desktop",
         {"b.desktop"}},
        {"parent types follow the type's own",
         {{"system/applications/mimeinfo.cache",
           "[MIME Cache]\ntext/plain=b.desktop;\ntext/markdown=a.desktop;\n"}},
         "",
         "a.desktop",
         {"a.desktop", "b.desktop"}},
        {"a parent's application is the default when the type has none",
         {{"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=b.desktop;\n"}},
         "",
         "b.desktop",
         {"b.desktop"}},
        {"hidden in the user's folder hides the system entry",
         {{"home-data/applications/a.desktop", "[Desktop Entry]\nType=Application\nName=A\nHidden=true\n"},
          {"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=a.desktop;b.desktop;\n"}},
         "",
         "b.desktop",
         {"b.desktop"}},
        {"a missing TryExec program leaves the entry out",
         {{"system/applications/t.desktop",
           "[Desktop Entry]\nType=Application\nName=T\nTryExec=/nonexistent/program\nExec=true %f\n"},
          {"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=t.desktop;a.desktop;\n"}},
         "",
         "a.desktop",
         {"a.desktop"}},
        {"an id is never a path",
         {{"elsewhere.desktop", "[Desktop Entry]\nType=Application\nName=E\nExec=e %f\n"},
          {"system/applications/mimeinfo.cache",
           "[MIME Cache]\ntext/markdown=../../elsewhere.desktop;a.desktop;\n"}},
         "",
         "a.desktop",
         {"a.desktop"}},
        {"an id with a dash finds its entry in a subfolder",
         {{"system/applications/vendor/tool.desktop",
           "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool %f\n"},
          {"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=vendor-tool.desktop;\n"}},
         "",
         "vendor-tool.desktop",
         {"vendor-tool.desktop"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir fresh;
        // Root takes the new folder and fresh keeps the old one, which it deletes at the end of
        // the pass, so files of one case cannot reach the next.
        root.swap(fresh);
        // Until this runs, the variables still name the previous folder.
        SetUp();
        entry("system", "a.desktop", "A");
        entry("system", "b.desktop", "B");
        for (const auto& [path, text] : c.files) write(path, text);
        if (c.desktop.isEmpty())
            env.unset("XDG_CURRENT_DESKTOP");
        else
            env.set("XDG_CURRENT_DESKTOP", c.desktop);
        // The parent cases depend on the linked file types, in which text/markdown is a kind of
        // text/plain: an application for plain text then also serves this file, after those for
        // Markdown.
        FileApplications apps = registry.applicationsFor(file("readme.md"));
        EXPECT_EQ(apps.defaultApplication ? apps.defaultApplication->id : QString(), c.expectedDefault)
            << c.name;
        EXPECT_EQ(ids(apps.candidates), c.expectedCandidates) << c.name;
    }
}

TEST_F(SystemRegistry, DisplayNames) {
    struct Case {
        const char* name;
        QByteArray entryText;
        QByteArray locale;
        QString expected;
    } cases[] = {
        {"the Name key", "Name=Writer\n", "C", "Writer"},
        {"an empty Name gives the file name", "Name=\n", "C", "my-editor"},
        {"no Name at all gives the file name", "Comment=x\n", "C", "my-editor"},
        {"the language's name", "Name=Writer\nName[de]=Schreiber\n", "de_DE.UTF-8", "Schreiber"},
        {"country before language", "Name=Writer\nName[de]=Schreiber\nName[de_AT]=Schreiberl\n",
         "de_AT.UTF-8", "Schreiberl"},
        {"modifier before country", "Name=W\nName[sr_RS]=Cyr\nName[sr_RS@latin]=Lat\n", "sr_RS.UTF-8@latin",
         "Lat"},
        {"another language's name is not used", "Name=Writer\nName[fr]=Écrivain\n", "de_DE.UTF-8", "Writer"},
        {"escapes in the value", "Name=Two\\sWords\n", "C", "Two Words"},
    };
    for (const Case& c : cases) {
        // For "de_AT.UTF-8" the name for de_AT wins over the one for de; "de_DE.UTF-8" falls back
        // to de, and to the plain Name when there is only a French one.
        env.set("LC_ALL", c.locale);
        // Each case overwrites one file, so the name must be read afresh. The action group at the
        // end has a Name of its own that must not be taken: with none in the main group the answer
        // is "my-editor", not "Not this".
        QString path = write("system/applications/my-editor.desktop",
                             "# a comment\n[Desktop Entry]\nType=Application\n" + c.entryText +
                                 "Exec=true\n[Desktop Action new]\nName=Not this\n");
        EXPECT_EQ(applicationDisplayName(path), c.expected) << c.name;
    }
}

TEST_F(SystemRegistry, AllApplicationsAreShownOnesByName) {
    entry("system", "zed.desktop", "Zed");
    // By character code "Zed" comes before "alpha", so the expected order holds only if sorting
    // ignores case.
    entry("system", "alpha.desktop", "alpha");
    entry("system", "quiet.desktop", "Quiet", "Exec=q\nNoDisplay=true\n");
    // The helper has already written Type=Application, so this entry has a second Type key, Link,
    // and no Exec line; it must stay out of the list.
    entry("system", "link.desktop", "Link", "Type=Link\nURL=https://example.invalid\n");
    // The same file name gives the same id as the system entry. The user's folder wins, so
    // zed.desktop is listed once, as "Zed Mine".
    entry("home-data", "zed.desktop", "Zed Mine");
    EXPECT_EQ(ids(registry.allApplications()), (QStringList{"alpha.desktop", "zed.desktop"}));
    EXPECT_EQ(registry.allApplications().back().name, "Zed Mine");
}

TEST_F(SystemRegistry, StartsTheProgramWithTheNameAsOneArgument) {
    // The program records how many arguments it got and what they were.
    QString recorder = write("bin/recorder", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args\"\n");
    // The helper writes a plain file, which needs the execute right before it can be started.
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    entry("system", "b.desktop", "B", "Exec=" + recorder.toUtf8() + " %f\n");
    write("system/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=b.desktop;\n");
    // The name is itself shell text: a shell would end the command at the semicolon and create a
    // file named x. With docs as the working folder, such a file would turn up where the last
    // checks look.
    QString path = file("a;$(touch x).md");
    QString previous = QDir::currentPath();
    QDir::setCurrent(dir("docs"));

    FileApplications apps = registry.applicationsFor(path);
    ASSERT_TRUE(apps.defaultApplication);
    EXPECT_TRUE(registry.openWith(*apps.defaultApplication, path));
    // Gives an empty string until the script has written its file. The whole text is compared, so
    // a half-written file only means waiting longer; the leading "1" is the argument count,
    // showing that the path was not split at its space.
    auto recorded = [&] {
        QFile args(recorder + ".args");
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()) : QString();
    };
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return recorded() == "1\n" + path + "\n"; }, 10000))
        << recorded().toStdString();
    // Done before the fixture deletes the temporary folder, which must not remain the working
    // folder for later tests.
    QDir::setCurrent(previous);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("docs/x")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("bin/x")));
}

TEST_F(SystemRegistry, AnEntryThatCannotStartIsRefused) {
    entry("system", "broken.desktop", "Broken", "Exec=\"unterminated %f\n");
    // Built by hand from id, name and entry path, so no lookup can drop the entry first and the
    // refusal has to come from openWith itself.
    EXPECT_FALSE(
        registry.openWith({"broken.desktop", "Broken", root.filePath("system/applications/broken.desktop")},
                          file("readme.md")));
}

// Receives the URLs the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    // QDesktopServices calls this by name through the meta-object, so it must stay a slot and
    // match the "open" passed to setUrlHandler.
    void open(const QUrl& url) { urls << url; }
};

TEST_F(SystemRegistry, RevealWithoutAFileManagerOpensTheFolder) {
    // No session bus here (or one without a file manager): the folder is opened instead.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus").toUtf8());
    UrlCatcher catcher;
    // Takes over file URLs for the whole process, so the test opens no real window.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QString path = file("readme.md");
    registry.reveal(path);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !catcher.urls.isEmpty(); }, 7000));
    // Comes before the ASSERT, which can leave the test early: catcher lives on the stack, and the
    // handler must not outlast it.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(root.filePath("docs")));
}

TEST(DesktopExec, ArgumentsFromTheExecLine) {
    // With %f this stays one argument as it is; with %u it becomes a file URL in which the spaces
    // turn into %20 and the other characters stay.
    const QString spaced = "/w/my notes/a;$(touch x).md";
    struct Case {
        const char* name;
        QString exec;
        // May be empty, in which case %f leaves no argument at all, not an empty one.
        QStringList paths;
        // An empty list means the line is refused: an open quote, an empty line, or a field code
        // in the program's own word, where the opened file would decide what is run.
        QStringList expected;
    } cases[] = {
        {"one file", "editor %f", {spaced}, {"editor", spaced}},
        {"no file given", "editor %f", {}, {"editor"}},
        {"a list of files", "editor --new %F", {"/a.md", "/b.md"}, {"editor", "--new", "/a.md", "/b.md"}},
        {"a URL", "viewer %u", {spaced}, {"viewer", "file:///w/my%20notes/a;$(touch%20x).md"}},
        {"a quoted program", "\"/opt/My App/run\" %f", {"/a.md"}, {"/opt/My App/run", "/a.md"}},
        {"escapes inside quotes",
         "\"/p re\\$x/b\\\\in\" \"say \\\"hi\\\"\"",
         {},
         {"/p re$x/b\\in", "say \"hi\""}},
        {"a percent sign", "tool 100%% %f", {"/a.md"}, {"tool", "100%", "/a.md"}},
        {"a code inside a word", "tool --file=%f", {spaced}, {"tool", "--file=" + spaced}},
        {"deprecated codes vanish", "tool %d %D %n %N %v %m %f", {"/a.md"}, {"tool", "/a.md"}},
        {"icon, name and entry", "tool %i %c %k", {}, {"tool", "--icon", "ic", "Tool", "/e.desktop"}},
        {"shell words stay words", "tool ; rm -rf /tmp/q", {}, {"tool", ";", "rm", "-rf", "/tmp/q"}},
        {"an open quote is malformed", "\"tool %f", {"/a.md"}, {}},
        {"a field code as the program never runs the file", "  %f ", {"/a.md"}, {}},
        {"nor inside the program's word", "/opt/%u", {"/a.md"}, {}},
        {"empty", "", {"/a.md"}, {}},
    };
    // With these values "%i %c %k" gives four arguments, since %i yields both "--icon" and "ic".
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecArguments(c.exec, c.paths, "Tool", "ic", "/e.desktop"), c.expected) << c.name;
    // Without an icon %i must vanish whole: a lone "--icon" would take the file name as its value.
    EXPECT_EQ(desktopExecArguments("tool %i %f", {"/a.md"}), (QStringList{"tool", "/a.md"})) << "no icon";
}

} // namespace
} // namespace tarlo

#include "ApplicationRegistryTest.moc"
