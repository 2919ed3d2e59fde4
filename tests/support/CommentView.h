#pragma once
// A stand-in for the view that shows a document with comments: it reports the cards' frames as
// the canvas would, one card under another, drawings at a scale.

#include "app/comments/CardFrames.h"
#include "app/comments/CommentElement.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/model/TarloDocument.h"

#include <QPointF>
#include <QRectF>
#include <gtest/gtest.h>

#include <map>

namespace tarlo::test {

// The cards of a document as a view reports them: one under another, drawings at a scale, and a
// table's drawing taller by a ghost row when asked.
struct CommentView {
    CardFrames frames;
    CachingTextMeasurer measurer;
    TarloDocument doc;
    double scale = 1;
    double extraTableHeight = 0;

    void show(const TarloDocument& d) {
        doc = d;
        FrameMap inner, outer;
        std::map<int64_t, double> scales;
        double y = 0;
        for (size_t i = 0; i < doc.blocks.size(); ++i) {
            QSizeF size(300, 60);
            if (const Diagram* diagram = doc.blocks[i].diagram()) {
                LaidOutDiagram laid = layout(i);
                size = QSizeF(laid.bounds.size.width, laid.bounds.size.height);
                if (diagram->kind == DiagramKind::table) size.rheight() += extraTableHeight;
            }
            QRectF in(20, y + 20, size.width() * scale, size.height() * scale);
            outer[int64_t(i)] = QRectF(0, y, in.width() + 40, in.height() + 40);
            inner[int64_t(i)] = in;
            if (scale != 1) scales[int64_t(i)] = scale;
            y += in.height() + 80;
        }
        frames.set(inner, outer, scales);
    }
    LaidOutDiagram layout(size_t block) {
        return DiagramLayout::layout(*doc.blocks.at(block).diagram(), LayoutConfig::defaults(), measurer);
    }
    // The centre of an element as drawn.
    QPointF on(size_t block, const SourceTarget& target) {
        std::optional<Rect> r = elementFrame(target, layout(block));
        EXPECT_TRUE(r);
        if (!r) return {};
        return frames.inner().at(int64_t(block)).topLeft() +
               QPointF(r->origin.x + r->size.width / 2, r->origin.y + r->size.height / 2) * scale;
    }
};

} // namespace tarlo::test
