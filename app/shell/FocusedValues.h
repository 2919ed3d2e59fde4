#pragma once
// What a window offers the menus: its document, its file viewer and its workspace. An absent record or
// callback disables, unticks or does nothing, so menus hold no reference to windows or documents.

#include "app/publish/PublishMenu.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tarlo {

class RepoStore;

struct ActiveDocument {
    std::string path;                         // the document's file
    std::function<void(const QString&)> tell; // a line in the window's strip
    // Runs done once the file holds the text the window shows (waiting typing is written first),
    // with why not when it could not be written.
    using Saved = std::function<void(const std::optional<QString>& problem)>;
    std::function<void(Saved done)> whenSaved;
    bool hasCanvas = false; // a canvas camera that Fit and 100% act on
    std::function<void()> fit;
    std::function<void()> actualSize;
    bool isDocumentView = true;
    std::function<void(bool)> setDocumentView;
    bool isEditorVisible = false;
    std::function<void()> toggleEditor;
    bool isTerminalVisible = false;
    std::function<void()> toggleTerminal;
    std::function<void()> resetCanvasPosition;
    // Edit ▸ Find, Find Next and Find Previous.
    std::function<void()> find;
    std::function<void()> findNext;
    std::function<void()> findPrevious;
    // The newest change another program made, which the user may take back: who made it.
    QString outsideChangeBy;
    std::function<void()> undoOutsideChange;
};

struct ActiveFileViewer {
    bool isVisible = false;
    std::function<void()> toggle;
    // The documents shown before and after the current one, as a browser's history; absent: none.
    std::function<void()> back;
    std::function<void()> forward;
};

// The workspace of a window: its store and its selected document, which select changes.
struct ActiveProjectContext {
    RepoStore* store = nullptr; // never null in a published record
    std::optional<std::string> selection;
    std::function<void(const std::string& path)> select;
};

// Implemented by windows whose content publishes focused values.
class FocusedValuesSource {
  public:
    virtual ~FocusedValuesSource() = default;
    virtual std::optional<ActiveDocument> activeDocument() const = 0;
    virtual std::optional<ActiveFileViewer> activeFileViewer() const = 0;
    virtual std::optional<ActiveProjectContext> activeProject() const { return std::nullopt; }
    // What the window offers the Publish menu; none without a shown document.
    virtual std::optional<ActivePublish> activePublish() const { return std::nullopt; }
};

} // namespace tarlo
