#pragma once
// The diagram language's colours in the source pane, inside the "mermaid" and "tarlo" fences
// (prose and other code stay plain, so English words are no keywords): at each place a "%%"
// comment, a string closed on its line, an operator (the first listed token that matches), a
// number, an identifier (a keyword when listed, in any letter case), else one character.

#include "app/theme/ColorScheme.h"

#include <QSyntaxHighlighter>
#include <QTextFormat>

#include <functional>
#include <optional>
#include <string_view>

namespace tarlo {

enum class SourceToken { text, comment, string, operatorToken, number, identifier, keyword };

// The editor theme: font and colour roles, dark or light.
struct EditorTheme {
    QColor text, comment, string, character, number, identifier, operatorColor, keyword, symbol, type, field,
        caseColor, background, currentLine, selection, cursor, invisibles;
    static const EditorTheme& of(ColorScheme scheme);
    static QFont font(); // DejaVu Sans Mono 13
};

class DiagramHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    // The format property holding a character's SourceToken.
    static constexpr int tokenProperty = QTextFormat::UserProperty + 40;

    DiagramHighlighter(QTextDocument* document, ColorScheme scheme);
    void setScheme(ColorScheme scheme);
    // Tells which blocks go on in the next one (a long line shown in pieces): a token then runs on
    // across the join as it would in one block.
    void setJoins(std::function<bool(const QTextBlock&)> joinsNext) { joinsNext_ = std::move(joinsNext); }
    // After an edit in block: colours again the pieces before it on its line whose tokens may run
    // into it (the piece just before, and back to the start of a string or unclosed quote).
    void rehighlightBefore(const QTextBlock& block);

    // The token starting at pos of a line, and its length in UTF-16 units.
    static std::pair<SourceToken, int> tokenAt(const QString& line, int pos);
    static bool isKeyword(QStringView word);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    // The fence a block lies in, kept in the low bits of the block's state: its backticks (0
    // outside a fence, at most 31) and whether it holds a diagram language.
    struct Fence {
        int ticks = 0;
        bool diagram = false;
        int state() const;
        static Fence of(int state);
    };
    static constexpr int kFenceShift = 6, kFenceBits = (1 << kFenceShift) - 1;
    // A fence line: the fence it would open, and whether it names an info string.
    struct FenceLine {
        Fence fence;
        bool info = false;
    };
    static std::optional<FenceLine> fenceLine(const QString& line);
    // What a block hands on to the next piece of its line, kept as the block's state: the last
    // token's kind and its units beyond the block (a comment runs to the line's end), and whether
    // a quote on the line so far found no closing quote.
    struct Carry {
        SourceToken kind = SourceToken::text;
        int units = 0;
        bool openQuote = false;
        bool token() const { return units > 0 || kind == SourceToken::comment; }
        int state() const;
        static Carry of(int state);
    };
    QTextCharFormat formatOf(SourceToken kind) const;
    bool joinsNext(const QTextBlock& block) const { return joinsNext_ && joinsNext_(block); }

    ColorScheme scheme_;
    std::function<bool(const QTextBlock&)> joinsNext_;
};

} // namespace tarlo
