// The pins drawn for a document's comments: a pin that later pins cover whole gets no item of its
// own, so thousands of comments on one spot cost one badge; the open pin always has one.
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentStore.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace tarlo {
namespace {

std::string idOf(size_t i) {
    std::string n = std::to_string(i);
    return "00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n;
}

// Free comments (the canvas draws them at their points), one per point, in list order.
std::vector<Comment> freeComments(const std::vector<QPointF>& points) {
    std::vector<Comment> out;
    for (size_t i = 0; i < points.size(); ++i)
        out.push_back(Comment{idOf(i), int64_t(i + 1), points[i], "x", std::nullopt, std::nullopt});
    return out;
}

TEST(CommentPins, PinsCoveredByLaterOnesGetNoItem) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        std::vector<size_t> drawn; // comments with a pin item, in list order
    };
    std::vector<QPointF> heap(5000, QPointF(100, 100));
    heap.push_back(QPointF(400, 100));
    const Case cases[] = {
        {"apart", {{0, 0}, {100, 0}, {0, 100}}, {0, 1, 2}},
        {"overlapping but not covered", {{0, 0}, {10, 0}}, {0, 1}},
        {"on one spot, the last on top", {{50, 50}, {50, 50}, {50, 50}}, {2}},
        {"a heap and one apart", heap, {4999, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommentStore store;
        store.setComments(freeComments(c.points));
        CommentLayer layer(&store, true);
        std::vector<size_t> drawn;
        for (size_t i = 0; i < c.points.size(); ++i)
            if (CommentPin* pin = layer.pin(idOf(i))) {
                drawn.push_back(i);
                EXPECT_EQ(pin->comment().number, int64_t(i + 1));
                EXPECT_EQ(pin->position(), c.points[i]);
            }
        EXPECT_EQ(drawn, c.drawn);
    }
}

// The open pin is drawn even where later pins would cover it, so its editor has a pin to stand by.
TEST(CommentPins, AFocusedCoveredPinGetsItsItem) {
    CommentStore store;
    store.setComments(freeComments(std::vector<QPointF>(3, QPointF(20, 20))));
    CommentLayer layer(&store, true);
    ASSERT_EQ(layer.pins().size(), 1u);
    store.setFocusedID(idOf(0));
    ASSERT_TRUE(layer.pin(idOf(0)));
    EXPECT_EQ(layer.pin(idOf(0))->position(), QPointF(20, 20));
}

// Many pins spread too densely to tell apart are thinned to one per half badge; those left are
// the ones drawn on top.
TEST(CommentPins, ADenseFieldOfPinsIsThinned) {
    std::vector<QPointF> centers;
    for (int i = 0; i < 20000; ++i) centers.push_back(QPointF(i % 200, i / 200));
    CommentStore store;
    store.setComments(freeComments(centers));
    CommentLayer layer(&store, true);
    EXPECT_LT(layer.pins().size(), 200u);
    EXPECT_TRUE(layer.pin(idOf(centers.size() - 1))) << "the last pin stays on top";
    qreal z = -1;
    for (size_t i = 0; i < centers.size(); ++i)
        if (CommentPin* pin = layer.pin(idOf(i))) {
            EXPECT_GT(pin->zValue(), z) << "later pins drawn over earlier ones";
            z = pin->zValue();
        }
}

} // namespace
namespace {

// Paints one badge where it is told, as a pin's item does in a view.
class BadgeWidget : public QWidget {
  public:
    BadgeWidget(QWidget* parent, QPointF center, double scale)
        : QWidget(parent), center_(center), scale_(scale) {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.scale(scale_, scale_);
        paintCommentBadge(painter, center_ / scale_, 7);
    }

  private:
    QPointF center_;
    double scale_;
};

bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120;
}
bool isWhite(QRgb c) {
    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
}

} // namespace

// A badge's disc and number stand where it is painted, whatever the scale and wherever the widget
// that paints it sits in its window: the disc red around the centre, the number white on it, and
// nothing red where the widget's offset would put a second copy of it.
TEST(CommentPins, ABadgePaintsItsDiscAndNumberAtItsCentre) {
    struct Case {
        const char* name;
        QPoint offset; // of the widget in its window
        double scale;
    } cases[] = {
        {"at the window's origin", {0, 0}, 1},
        {"in a widget inside its window", {120, 70}, 1},
        {"zoomed out inside its window", {120, 70}, 0.8},
        {"zoomed in", {40, 30}, 1.5},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setFixedSize(400, 300);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
        const QPointF center(60, 50);
        auto* badge = new BadgeWidget(&window, center, c.scale);
        badge->setGeometry(QRect(c.offset, QSize(200, 150)));
        QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = (center + QPointF(c.offset)).toPoint();
        double r = kCommentBadgeSide / 2 * c.scale;
        // The disc's left and right parts, clear of the number.
        EXPECT_TRUE(isRed(shot.pixel(at + QPoint(int(-0.7 * r), 0)))) << c.name;
        EXPECT_TRUE(isRed(shot.pixel(at + QPoint(int(0.7 * r), 0)))) << c.name;
        EXPECT_TRUE(isRed(shot.pixel(at + QPoint(0, int(0.8 * r))))) << c.name;
        bool white = false;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -4; dy <= 4; ++dy) white = white || isWhite(shot.pixel(at + QPoint(dx, dy)));
        EXPECT_TRUE(white) << c.name << ": the number";
        if (c.offset != QPoint(0, 0)) {
            EXPECT_FALSE(isRed(shot.pixel(at + c.offset + QPoint(int(-0.7 * r), 0)))) << c.name;
        }
    }
}

} // namespace tarlo
