#pragma once
// What a window offers the menus: its document and its file viewer. An absent record or callback
// disables, unticks or does nothing, so menus hold no reference to windows or documents.

#include "app/publish/PublishMenu.h"

#include <functional>
#include <optional>

namespace tarlo {

struct ActiveDocument {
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
};

struct ActiveFileViewer {
    bool isVisible = false;
    std::function<void()> toggle;
};

// Implemented by windows whose content publishes focused values.
class FocusedValuesSource {
  public:
    virtual ~FocusedValuesSource() = default;
    virtual std::optional<ActiveDocument> activeDocument() const = 0;
    virtual std::optional<ActiveFileViewer> activeFileViewer() const = 0;
    // What the window offers the Publish menu; none without a shown document.
    virtual std::optional<ActivePublish> activePublish() const { return std::nullopt; }
};

} // namespace tarlo
