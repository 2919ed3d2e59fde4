#pragma once
// The rendered prose's text as a reader quotes it: the characters the styler added (bullets,
// numbers, checkbox places) left out everywhere, so quotes, their context and the highlights
// found from them match the rendered projection comments resolve against.

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QTextDocument;

namespace tarlo {

struct ProseSelection {
    QString quote;
    QString prefix; // up to 60 units before the quote, line feeds as spaces
    QString suffix; // up to 60 units after it, likewise
    std::optional<std::pair<int, int>> blockLineRange;
    QRectF rect; // bounding box of the selected glyphs, in the text's coordinates
};

struct ProseHighlightAnchor {
    int id = 0;
    QString quote, prefix, suffix;
    QColor color;
    // Which occurrence of the quote in the text, from 0, when the quote's context has told; -1
    // lets the context find it here.
    int occurrence = -1;
    bool operator==(const ProseHighlightAnchor&) const = default;
};

class ProseTextMap {
  public:
    static constexpr int contextLength = 60;

    explicit ProseTextMap(const QTextDocument& document);

    // The selection of document positions [start, end); nothing when it holds no Markdown text.
    std::optional<ProseSelection> selection(int start, int end) const;
    // The document ranges of the anchor's quote (its synthetic characters left out); empty when
    // the quote is not found.
    std::vector<std::pair<int, int>> find(const ProseHighlightAnchor& anchor) const;
    // The text without synthetic characters.
    const QString& kept() const { return kept_; }

  private:
    // The kept characters in the document range [start, end): first index and count.
    std::pair<int, int> keptSpan(int start, int end) const;
    std::vector<std::pair<int, int>> documentRanges(int keptStart, int keptEnd) const;

    const QTextDocument& document_;
    QString kept_;
    std::vector<int> position_; // kept index -> document position
    std::vector<int> before_;   // document position -> kept characters before it
};

// One rectangle per laid-out line the document range covers.
std::vector<QRectF> proseRangeRects(const QTextDocument& document, int start, int end);
QRectF proseRangeBounds(const QTextDocument& document, int start, int end);

} // namespace tarlo
