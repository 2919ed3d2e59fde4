#pragma once
// What a window lets remote control see and do: its token, the document it shows, its store and
// the selection that switches documents. The window fills it in as it comes up and registers it
// while it is shown.

#include "engine/model/TarloDocument.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

class CanvasController;
class CommentStore;
class DocumentScrollController;
class RepoStore;

struct WindowAgent {
    std::string token;        // a fresh UUID per window
    QPointer<QWidget> window; // the top-level window, once known
    std::optional<std::string> documentPath;
    std::shared_ptr<const TarloDocument> document;       // the parsed document, once loaded
    QPointer<CommentStore> commentStore;                 // the shown document's comments
    QPointer<RepoStore> store;                           // the window's documents
    std::function<void(const std::string& path)> select; // shows another document of the store
    QPointer<CanvasController> camera;                   // the shown document's
    QPointer<DocumentScrollController> documentScroll;   // the shown document's column handle
    std::function<std::optional<QRectF>(const std::string& id)> elementRect; // a node or group shown
    std::function<void(bool documentView)> setDocumentView;
    // Scrolls the column to a rectangle elementRect gave; false while the canvas shows instead.
    std::function<bool(const QRectF& rect)> revealInColumn;

    WindowAgent();
};

// The registered agents, in registration order.
class WindowAgentRegistry {
  public:
    static WindowAgentRegistry& shared();

    void add(WindowAgent* agent);
    void remove(WindowAgent* agent);
    const std::vector<WindowAgent*>& agents() const { return agents_; }

    // The agent with the token; else the active window's; else the first; else none.
    WindowAgent* agentFor(const std::optional<std::string>& token) const;

  private:
    std::vector<WindowAgent*> agents_;
};

} // namespace tarlo
