// A drag layer painted through a view that sits below other widgets in its window: what it
// draws reaches the view's bottom edge, however far down the window the view begins.
#include "app/drag/DragLayer.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// A layer that fills all of itself, taller than any view of it.
class FilledLayer : public DragLayer {
  public:
    FilledLayer() {
        LaidOutDiagram laid;
        laid.bounds = {{0, 0}, {400, 2000}};
        setLaid(laid);
    }
    std::optional<HandleHit> handleAt(QPointF) const override { return std::nullopt; }
    void press(const HandleHit&, QPointF) override {}
    void moveTo(QPointF) override {}
    void release(QPointF) override {}
    void abandon() override {}

  protected:
    void draw(QPainter& p) override { p.fillRect(boundingRect(), Qt::red); }
};

TEST(LayerPaint, ALayerReachesTheBottomOfAViewPlacedBelowOtherWidgets) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* above = new QWidget;
    above->setFixedHeight(80);
    QGraphicsScene scene;
    auto* view = new QGraphicsView(&scene);
    view->setFrameStyle(0);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(above);
    column->addWidget(view);
    window.resize(400, 380);
    scene.addItem(new FilledLayer);
    scene.setSceneRect(0, 0, 400, 2000);
    window.show();
    QImage shot = window.grab().toImage();
    ASSERT_EQ(view->geometry().top(), 80);
    int bottom = view->geometry().bottom();
    for (int y : {view->geometry().top() + 2, bottom - 40, bottom - 2})
        EXPECT_EQ(QColor(shot.pixel(200, y)), QColor(Qt::red)) << "row " << y;
}

} // namespace
} // namespace tarlo
