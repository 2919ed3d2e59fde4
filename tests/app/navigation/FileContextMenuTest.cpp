// The file menu over a fake registry: titles, order, and which registry call each item makes.
#include "app/navigation/FileContextMenu.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Builds an application whose entry file is the folder plus the id: app("a.desktop", "A") gets the
// path "/apps/a.desktop".
DesktopApplication app(const QString& id, const QString& name, const QString& dir = "/apps") {
    return {id, name, dir + "/" + id};
}

// Answers from the fields a test fills in and writes down each request to open or reveal as text,
// such as "with a.desktop /w/notes.md". No application is started, and the order and number of
// calls can be compared as a plain list.
class FakeRegistry : public ApplicationRegistry {
  public:
    FileApplications offered;
    std::vector<DesktopApplication> everything;
    int asked = 0;
    QStringList calls;

    FileApplications applicationsFor(const QString&) override {
        // Counted so that a test can tell whether building one menu asks more than once.
        ++asked;
        return offered;
    }
    std::vector<DesktopApplication> allApplications() override { return everything; }
    bool openWith(const DesktopApplication& a, const QString& path) override {
        calls << "with " + a.id + " " + path;
        // Reports success, so these tests follow the path where the application could be started.
        return true;
    }
    void openDefault(const QString& path) override { calls << "open " + path; }
    void reveal(const QString& path) override { calls << "reveal " + path; }
};

// The menu's items as text: "-" a divider, "Open With>" followed by its items in brackets.
QStringList titles(const QMenu& menu) {
    // A submenu takes two entries: its title with ">" and then its own titles, found by the same
    // function and joined. "Open With" holding A and B becomes "Open With>", "[A|B]".
    QStringList out;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            out << "-";
        } else if (a->menu()) {
            out << a->text() + ">";
            out << "[" + titles(*a->menu()).join("|") + "]";
        } else {
            out << a->text();
        }
    }
    return out;
}

// Searches depth first, so an item of "Open With" is found from the top menu. An entry that opens
// a submenu is never the result itself, only what lies inside it. The text must match exactly, and
// nullptr means there is no such item.
QAction* find(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions()) {
        if (a->text() == text && !a->menu()) return a;
        if (a->menu())
            if (QAction* inner = find(*a->menu(), text)) return inner;
    }
    return nullptr;
}

// The fake registry only records this path. The folder part matters for the chooser's prompt,
// which shows just "notes.md".
const QString kPath = "/w/notes.md";

// Each case gives the default, if there is one, and the candidates in order. The default is named
// in the first item and marked in its usual place in the list instead of being moved up. A divider
// precedes "Other…" only when candidates are listed. "/apps/./b.desktop" and "/apps/b.desktop" are
// the same entry, so B appears once. Qt reads a single '&' in a title as a shortcut mark, hence
// the doubled one in "Pen && Ink".
TEST(FileContextMenu, ItemsForWhatTheDesktopOffers) {
    DesktopApplication a = app("a.desktop", "A"), b = app("b.desktop", "B");
    struct Case {
        const char* name;
        FileApplications offered;
        QStringList expected;
    } cases[] = {
        {"default among two",
         {a, {a, b}},
         {"Open in A", "Open With>", "[A (default)|B|-|Other…]", "-", "Open Containing Folder"}},
        {"default keeps its place",
         {b, {a, b}},
         {"Open in B", "Open With>", "[A|B (default)|-|Other…]", "-", "Open Containing Folder"}},
        {"none at all",
         {std::nullopt, {}},
         {"Open", "Open With>", "[Other…]", "-", "Open Containing Folder"}},
        {"candidates without a default",
         {std::nullopt, {b}},
         {"Open", "Open With>", "[B|-|Other…]", "-", "Open Containing Folder"}},
        {"listed twice under an uncleaned path",
         {std::nullopt, {b, app("b.desktop", "B", "/apps/.")}},
         {"Open", "Open With>", "[B|-|Other…]", "-", "Open Containing Folder"}},
        {"an ampersand is shown, not a mnemonic",
         {app("c.desktop", "Pen & Ink"), {app("c.desktop", "Pen & Ink")}},
         {"Open in Pen && Ink", "Open With>", "[Pen && Ink (default)|-|Other…]", "-",
          "Open Containing Folder"}},
    };
    // A fresh registry and menu for each case keep the count of questions and the items from
    // adding up.
    for (const Case& c : cases) {
        FakeRegistry registry;
        registry.offered = c.offered;
        QMenu menu;
        addFileContextMenu(menu, kPath, registry);
        EXPECT_EQ(titles(menu), c.expected) << c.name;
        // The first item and the submenu must come from one answer; asking twice could also make
        // them disagree.
        EXPECT_EQ(registry.asked, 1) << c.name;
    }
}

// Checks what each title does when it is chosen. "Open in A" and "A (default)" are different items
// that must lead to the same call, while plain "Open" leaves the choice of application to the
// desktop.
TEST(FileContextMenu, EachItemAsksTheRegistry) {
    DesktopApplication a = app("a.desktop", "A"), b = app("b.desktop", "B");
    struct Case {
        const char* name;
        std::optional<DesktopApplication> preferred;
        QString item;
        QString call;
    } cases[] = {
        {"open in the default", a, "Open in A", "with a.desktop " + kPath},
        {"open with another", a, "B", "with b.desktop " + kPath},
        {"open with the default from the list", a, "A (default)", "with a.desktop " + kPath},
        {"plain open without a default", std::nullopt, "Open", "open " + kPath},
        {"reveal", a, "Open Containing Folder", "reveal " + kPath},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        // Both applications are offered in each case; only the default varies.
        registry.offered = {c.preferred, {a, b}};
        QMenu menu;
        addFileContextMenu(menu, kPath, registry);
        QAction* item = find(menu, c.item);
        // Stops the test before a null item is triggered, with the case named in the message.
        ASSERT_NE(item, nullptr) << c.name;
        item->trigger();
        // The whole list is compared, so a second, unwanted call would fail as well as a wrong
        // one.
        EXPECT_EQ(registry.calls, QStringList{c.call}) << c.name;
    }
}

// Replaces the dialog with a function, so that the test sees what the chooser is given and decides
// its answer without opening a window.
TEST(FileContextMenu, OtherOffersEveryApplicationWithThePrompt) {
    FakeRegistry registry;
    registry.everything = {app("x.desktop", "X"), app("y.desktop", "Y")};
    QString message;
    std::vector<DesktopApplication> listed;
    // Held outside the chooser, which captures it by reference: changing it later changes what the
    // same chooser returns.
    std::optional<DesktopApplication> answer = registry.everything[1];
    setApplicationChooser([&](QWidget*, const QString& m, const std::vector<DesktopApplication>& apps) {
        message = m;
        listed = apps;
        return answer;
    });
    QMenu menu;
    addFileContextMenu(menu, kPath, registry);
    find(menu, "Other…")->trigger();
    // The prompt names the file without its folder, between curly quotation marks.
    EXPECT_EQ(message, QString::fromUtf8("Choose an application to open \u201Cnotes.md\u201D."));
    // "Other…" offers all applications, although this registry suggests none for the file itself.
    EXPECT_EQ(listed, registry.everything);
    EXPECT_EQ(registry.calls, QStringList{"with y.desktop " + kPath});

    // Cancelled: nothing is opened.
    answer.reset();
    registry.calls.clear();
    find(menu, "Other…")->trigger();
    EXPECT_TRUE(registry.calls.isEmpty());
    // Drops the function before the local variables it refers to go out of scope. The next test
    // also relies on the real dialog being back.
    setApplicationChooser({});
}

// Runs the real dialog. It blocks inside trigger(), so the steps that operate it are queued first
// and run from the dialog's own event loop.
TEST(FileContextMenu, TheChooserDialogOpensTheHighlightedApplication) {
    FakeRegistry registry;
    registry.everything = {app("x.desktop", "X"), app("y.desktop", "Y")};
    QMenu menu;
    addFileContextMenu(menu, kPath, registry);
    QString prompt;
    QStringList rows;
    // Starts as true so that the check below fails if the queued steps never reach the button.
    bool enabledBefore = true;
    QTimer::singleShot(0, [&] {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        prompt = dialog->findChild<QLabel*>()->text();
        auto* list = dialog->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
        QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        enabledBefore = open->isEnabled();
        // Row 1 is Y. Highlighting it should enable the button, and the click then closes the
        // dialog and lets trigger() return.
        list->setCurrentRow(1);
        open->click();
    });
    find(menu, "Other…")->trigger();
    EXPECT_EQ(prompt, applicationChooserMessage(kPath));
    EXPECT_EQ(rows, (QStringList{"X", "Y"}));
    EXPECT_FALSE(enabledBefore) << "nothing highlighted, nothing to open";
    // The row picked in the list must lead to the application at the same place in the registry's
    // list.
    EXPECT_EQ(registry.calls, QStringList{"with y.desktop " + kPath});
}

} // namespace
} // namespace tarlo
