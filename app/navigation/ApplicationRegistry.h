#pragma once
// The desktop's applications that can open a file: its default one and the others that say they
// can, each read afresh from the freedesktop data (desktop entries, mimeapps.list, mimeinfo.cache).

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarlo {

// One application, as a desktop entry names it.
struct DesktopApplication {
    QString id;        // the desktop file id, "org.example.Editor.desktop"
    QString name;      // the name shown to the user
    QString entryPath; // the desktop entry file
    bool operator==(const DesktopApplication&) const = default;
};

// What the desktop offers for one file: the default (absent: none) and every candidate in order.
struct FileApplications {
    std::optional<DesktopApplication> defaultApplication;
    std::vector<DesktopApplication> candidates;
};

class ApplicationRegistry {
  public:
    virtual ~ApplicationRegistry();
    // The default and candidates for the file at path.
    virtual FileApplications applicationsFor(const QString& path) = 0;
    // Every application the desktop shows, by name.
    virtual std::vector<DesktopApplication> allApplications() = 0;
    // Starts application with the file; false when it could not be started.
    virtual bool openWith(const DesktopApplication& application, const QString& path) = 0;
    // Opens the file the desktop's usual way.
    virtual void openDefault(const QString& path) = 0;
    // Shows the item selected in the file manager, else opens its folder.
    virtual void reveal(const QString& path) = 0;
};

// The registry over this desktop's freedesktop data.
ApplicationRegistry& systemApplicationRegistry();

// The name shown for a desktop entry file: its localized Name, else the file name less ".desktop".
QString applicationDisplayName(const QString& entryPath);

// The argument vector an entry's Exec line runs for these files (field codes expanded); empty
// when the line is malformed. name, icon and entryPath feed %c, %i and %k.
QStringList desktopExecArguments(const QString& exec, const QStringList& paths, const QString& name = {},
                                 const QString& icon = {}, const QString& entryPath = {});

} // namespace tarlo
