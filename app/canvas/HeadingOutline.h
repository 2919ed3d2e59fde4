#pragma once
// The heading list that floats beside the reading column: it marks the heading being read and
// asks the column to jump to an entry that is clicked. The marked heading follows the scroll
// offset through the window's scroll handle.

#include "app/theme/ColorScheme.h"
#include "engine/model/DocOutline.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractScrollArea;
class QVariantAnimation;

namespace tarlo {

class DocumentScrollController;

// A document's headings, shared by the column, its outline and the tracker: a long document has
// tens of thousands.
using HeadingList = std::shared_ptr<const std::vector<DocHeading>>;
// The top of each heading's block in "doc", by heading; infinite for a heading not placed.
using HeadingTops = std::shared_ptr<const std::vector<double>>;

// The reached heading with the greatest top, where a heading is reached once the top of its block
// (in "doc") lies at or above offset + activationLine − contentTopPadding; the first heading while
// none is; none without headings. On equal tops the earlier heading stays.
std::optional<std::string> activeHeading(double offset, const std::vector<DocHeading>& headings,
                                         const std::vector<double>& headingTops, double activationLine,
                                         double contentTopPadding);

// The list itself: entries indented by level, the active one in the primary colour, dimmed
// unless the pointer is over it; it scrolls when the entries are taller than it may be.
class DocumentColumnOutline : public QWidget {
    Q_OBJECT
  public:
    static constexpr double indentStep = 11, spacing = 2, padV = 10, padH = 12, dimmed = 0.45;
    static double indent(int64_t level);

    explicit DocumentColumnOutline(QWidget* parent = nullptr);

    void setHeadings(HeadingList headings);
    const std::vector<DocHeading>& headings() const { return *headings_; }
    void setActiveID(std::optional<std::string> id);
    const std::optional<std::string>& activeID() const { return active_; }
    void setScheme(ColorScheme scheme);
    void setMaxHeight(double maxHeight);
    double opacity() const { return opacity_; }
    // The text an entry shows: the heading as a reader sees it, without its inline Markdown.
    QString entryText(size_t index) const;
    // Where the entry is drawn; empty when there is none.
    QRectF entryRect(const std::string& id) const;

    std::function<void(const std::string& id)> onSelect;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    double rowHeight() const;
    double contentHeight() const;
    int entryAt(QPointF at) const;
    QRectF rowRect(size_t index) const;
    void fadeTo(double opacity);
    void resizeToContent();

    HeadingList headings_ = std::make_shared<const std::vector<DocHeading>>();
    std::optional<std::string> active_;
    ColorScheme scheme_ = ColorScheme::light;
    double maxHeight_ = 440, scroll_ = 0, opacity_ = dimmed;
    QVariantAnimation* fade_;
};

// Keeps a list's active entry in step with a scroll handle: while the handle is attached to the
// list's view it owns the handle's onScroll slot, and empties it when it goes.
class TrackedDocumentOutline : public QObject {
    Q_OBJECT
  public:
    TrackedDocumentOutline(DocumentColumnOutline* list, DocumentScrollController* scroll,
                           QAbstractScrollArea* view, double activationLine, double contentTopPadding);
    ~TrackedDocumentOutline() override;

    // New headings or tops: the rule is installed afresh and run once on the next turn.
    void setInputs(HeadingList headings, HeadingTops headingTops);

  private:
    void evaluate(double offset);
    bool ownsHandle() const;

    QPointer<DocumentColumnOutline> list_;
    QPointer<DocumentScrollController> scroll_;
    QAbstractScrollArea* view_;
    double activationLine_, contentTopPadding_;
    HeadingList headings_;
    HeadingTops tops_;
    bool installed_ = false;
};

} // namespace tarlo
