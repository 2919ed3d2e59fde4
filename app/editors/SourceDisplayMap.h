#pragma once
// What the source pane's document shows for a source text, unit by unit, and which source units
// each shown unit stands for. A line break (CR LF, CR or LF) shows as one block separator; the code
// points a text document keeps for itself show as U+FFFD and a byte-order mark as an invisible word
// joiner. A line longer than a few thousand units shows in pieces, blocks joined by separators that
// stand for no source unit at all, so that an edit lays out again only the piece it is in.

#include <QString>

#include <vector>

namespace tarlo {

class SourceDisplayMap {
  public:
    // A long line is cut into pieces about pieceLength long; a piece that grows past longestPiece
    // is cut again. Lengths count a code point outside the basic plane as many units, as laying
    // it out costs as much.
    static constexpr int pieceLength = 2000, longestPiece = 4000;

    SourceDisplayMap() : SourceDisplayMap(QString()) {}
    // Shows text with a join before each source offset in joins (ascending). With tidy, joins at a
    // line's ends are dropped and pieces longer than longestPiece are cut, never inside a grapheme.
    explicit SourceDisplayMap(const QString& text, const std::vector<int>& joins = {}, bool tidy = true);

    const QString& display() const { return display_; }
    int size() const { return int(display_.size()); }
    // Source offsets the joins stand before, ascending.
    std::vector<int> joins() const;
    // The shown position of the k-th join.
    int joinShown(size_t k) const { return joinShown_[k]; }
    // The source offset of the shown unit at shown (the source's size at the end).
    int sourceAt(int shown) const;
    // The shown unit at shown is a join: a separator for no source unit.
    bool isJoin(int shown) const;
    // Shown positions counted without the joins, as the pane's neighbours count them.
    int plainAt(int shown) const;
    // The shown position of a plain one; at a join, the start of the piece after it.
    int shownAt(int plain) const;
    // Where the source's line (zero-based, joins not counted) starts; -1 past the last line.
    int lineStart(int line) const;
    // It holds a piece longer than longestPiece or a join tidy would drop (after an edit, or
    // built without tidy).
    bool untidy() const { return untidy_; }
    // The shown units [at, at + removed) became the source text source; joins among them are gone.
    void edit(int at, int removed, QStringView source);
    // The joins once the source's units [prefix, end) became text delta units longer or shorter:
    // those before stay, those after move with the text, those within are gone.
    std::vector<int> joinsAfterReplace(int prefix, int end, int delta) const;

  private:
    QString display_;
    // Shown positions, ascending: of the joins, of the units showing a CR LF pair, and of the
    // separators that end a line.
    std::vector<int> joinShown_, pairShown_, breakShown_;
    bool untidy_ = false;
};

} // namespace tarlo
