#include "app/kinds/PacketView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"

#include <QPainter>

#include <string>

namespace tarlo {

void drawPacketView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.packetLayout || laid.packetLayout->blocks.empty()) {
        drawPlaceholder(p, QRectF(0, 0, laid.bounds.size.width, laid.bounds.size.height), "No fields",
                        env.a.secondary, true);
        return;
    }
    const QFont label = diagramFont(11), bits = diagramFont(9);
    p.save();
    for (const LaidOutPacketBlock& block : laid.packetLayout->blocks) {
        const Rect& f = block.frame;
        const QRectF box(f.origin.x, f.origin.y, f.size.width, f.size.height);
        p.setPen(linePen(withAlpha(env.a.secondary, 0.6), 1, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(withAlpha(env.a.secondary, 0.08));
        p.drawRect(box);
        drawLine(p, box.adjusted(3, 0, -3, 0), block.label, label, env.a.primary, Qt::AlignCenter);
        if (!laid.packetLayout->showBits) continue;
        const QRectF above(box.left() + 2, box.top() - 13, box.width() - 4, 12);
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
