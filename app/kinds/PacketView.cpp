/*
 * Draws a packet diagram as one bordered box per block, with the field's name inside and, when the
 * layout asks for bit numbers, its bit range above. Names are fitted by measuring: drawFieldName
 * tries level text at falling sizes before turning the name upright. Without any blocks a
 * placeholder is drawn instead.
 */
#include "app/kinds/PacketView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "engine/layout/kinds/PacketLayout.h"

#include <QPainter>

#include <string>

namespace tarlo {

namespace {

// A field's name whole: level at 11, or a point or two smaller, where it fits across its box;
// else upright (reading upward) at 9, or 8 where the box is too short for that.
void drawFieldName(QPainter& p, const QRectF& box, const std::string& name, const QColor& ink) {
    constexpr double inset = DiagramLayout::kPacketNameInset;
    for (double size : {11.0, 10.0, 9.0}) {
        const QFont font = diagramFont(size);
        if (lineWidth(name, font) <= box.width() - inset) {
            drawLine(p, box.adjusted(inset / 2, 0, -inset / 2, 0), name, font, ink, Qt::AlignCenter);
            return;
        }
    }
    QFont font = diagramFont(9);
    // Upright text runs along the box's height, so that is now the limit. Size 8 is the last
    // resort and is used without a further check.
    if (lineWidth(name, font) > box.height() - inset) font = diagramFont(8);
    const double w = lineWidth(name, font) + 2;
    p.save();
    // Moving to the centre before rotating makes the box's centre the pivot, so a rectangle
    // centred on the origin ends up centred in the box.
    p.translate(box.center());
    p.rotate(-90);
    drawTextLine(p, QRectF(-w / 2, -8, w, 16), name, font, ink, Qt::AlignHCenter);
    p.restore();
}

} // namespace

void drawPacketView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.packetLayout || laid.packetLayout->blocks.empty()) {
        drawPlaceholder(p, QRectF(0, 0, laid.bounds.size.width, laid.bounds.size.height), "No fields",
                        env.a.secondary, true);
        return;
    }
    const QFont bits = diagramFont(9);
    p.save();
    for (const LaidOutPacketBlock& block : laid.packetLayout->blocks) {
        const Rect& f = block.frame;
        const QRectF box(f.origin.x, f.origin.y, f.size.width, f.size.height);
        p.setPen(linePen(withAlpha(env.a.secondary, 0.6), 1, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(withAlpha(env.a.secondary, 0.08));
        p.drawRect(box);
        drawFieldName(p, box, block.label, env.a.primary);
        if (!laid.packetLayout->showBits) continue;
        // This strip runs from 13 to 1 units above the box, so the numbers stay off its border.
        const QRectF above(box.left() + 2, box.top() - 13, box.width() - 4, 12);
        // A one-bit field shows its number once, centred; a field from 0 to 15 shows 0 at the left
        // end and 15 at the right.
        if (block.start == block.end) {
            drawLine(p, above, std::to_string(block.start), bits, env.a.secondary,
                     Qt::AlignHCenter | Qt::AlignVCenter);
            continue;
        }
        drawLine(p, above, std::to_string(block.start), bits, env.a.secondary,
                 Qt::AlignLeft | Qt::AlignVCenter);
        drawLine(p, above, std::to_string(block.end), bits, env.a.secondary,
                 Qt::AlignRight | Qt::AlignVCenter);
    }
    p.restore();
}

} // namespace tarlo
