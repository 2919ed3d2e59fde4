#pragma once
// A treemap chart: a forest of valued nodes tiled into nested rectangles at any size, painted
// with palette colours, white outlines and labels that fit their tiles.

#include "engine/model/Treemap.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace tarlo {

struct TreemapChart {
    // The scheme and fonts the chart's text is drawn with.
    struct Ink {
        bool dark = false;
        QFont leafLabel, parentLabel, value; // 11 medium, 11 semibold, 10 regular
        // A style's colour word resolved; none for an unknown one.
        std::function<std::optional<QColor>(const std::optional<std::string>&)> color{};
    };

    std::vector<TreemapNode> roots;
    // How values are written; "," when unset.
    std::optional<std::string> valueFormat{};

    // Tiles roots into (0, 0, size) and paints them; nothing when nothing tiles.
    void paint(QPainter& painter, QSizeF size, const Ink& ink) const;
    // The whole name of the innermost tile at `at` when paint shortens or cuts its text or shows
    // none; nothing when its text shows whole.
    std::optional<std::string> shortenedAt(QSizeF size, const Ink& ink, QPointF at) const;

    // The fill of a tile at a nesting depth, as painted (with its alpha).
    static QColor tileFill(int64_t colorIndex, int64_t depth, bool dark);
    // What shows through a tile at a nesting depth: it and the tiles of its root around it, each
    // painted over the last, over the page.
    static QColor seenColor(int64_t colorIndex, int64_t depth, bool dark);
    // Text on a colour: white where it reaches 4.5:1, else black (which then reaches more).
    static QColor textInk(const QColor& seen);

    // A tile's text as it fits room points: whole in font, else whole one or two points
    // smaller, else shortened after a whole word with an ellipsis, else whole two points smaller
    // for the tile's edge to cut (shortened both ways).
    struct TileLabel {
        QString text;
        QFont font;
        bool shortened = false;
    };
    static TileLabel fitLabel(const std::string& text, const QFont& font, double room);

    // A value as shown, in the chart's format.
    std::string valueText(double value) const;

    // Where a section's header puts its name and its total: the total right-aligned when the
    // name keeps at least a few letters' room beside it, else the name alone.
    struct Header {
        TileLabel name;
        std::optional<TileLabel> total;
    };
    Header header(const std::string& name, double total, const Ink& ink, double room) const;

    // Roots built from caller data: ids "0", "1.0", ...; a parent carries no value (its value
    // accessor is not called).
    template <class Item, class Value, class Label, class Children>
    static std::vector<TreemapNode> build(const std::vector<Item>& items, Value value, Label label,
                                          Children children, const std::string& parentID = {}) {
        std::vector<TreemapNode> out;
        out.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            std::string id = parentID.empty() ? std::to_string(i) : parentID + "." + std::to_string(i);
            std::optional<std::vector<Item>> kids = children(items[i]);
            TreemapNode node(id, label(items[i]));
            if (kids && !kids->empty())
                node.children = build(*kids, value, label, children, id);
            else
                node.value = value(items[i]);
            out.push_back(std::move(node));
        }
        return out;
    }
};

} // namespace tarlo
