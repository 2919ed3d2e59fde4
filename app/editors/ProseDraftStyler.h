#pragma once
// The raw Markdown of a prose block as it is edited: the characters stay as typed; markup is
// dimmed, headings take their font, code spans their plate, links their colour. It styles
// through the layout's own formats, so restyling records no undo step, and it never runs while an
// input method composes (the composition is not yet part of the text).

#include "app/theme/ColorScheme.h"

#include <QSyntaxHighlighter>

namespace tarlo {

class ProseDraftStyler : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    ProseDraftStyler(QTextDocument* document, ColorScheme scheme);

    // The base look of the edited text, for new text and the document's default.
    static QTextCharFormat baseFormat(ColorScheme scheme);
    // Line spacing, and a hanging indent behind a list or quote marker.
    static QTextBlockFormat lineFormat(const QString& line);
    // Sets every line's paragraph look (done once, before any undo step exists).
    static void setLineFormats(QTextDocument& document);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    void styleInline(const QString& text);
    ColorScheme scheme_;
};

} // namespace tarlo
