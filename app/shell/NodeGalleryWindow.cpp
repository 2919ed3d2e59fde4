/*
 * Builds the two gallery sheets as fixed-size widgets in one scroll area. A pane measures its
 * sheet when constructed, paints header and sheet into an image on its first paint event, and from
 * then on copies out the exposed part. That image is made again only when the screen's pixel ratio
 * changes. The scheme is fixed per pane at construction.
 */
#include "app/shell/NodeGalleryWindow.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/NodeGalleryView.h"
#include "app/shell/MenuModel.h"
#include "app/theme/Appearance.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace tarlo {

namespace {

constexpr double kHeaderHeight = 12 * 1.25 + 16; // 12-point bold, padded 8 above and below

// One appearance's sheet under its header.
class GalleryPane : public QWidget {
  public:
    GalleryPane(ColorScheme scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {
        setObjectName("galleryPane");
        setAccessibleName(title());
        NodeGalleryView sheet{NodeGalleryWindow::kSheetWidth};
        sheetHeight_ = sheet.height();
        // The layout and scroll area take their extent from this size. The height is rounded up,
        // so a fractional sheet height, such as 31 + 700.4, gives 732 and loses no row.
        setFixedSize(static_cast<int>(sheet.width),
                     static_cast<int>(std::ceil(kHeaderHeight + sheetHeight_)));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QString title() const { return scheme_ == ColorScheme::dark ? "Dark" : "Light"; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        double dpr = devicePixelRatioF();
        // Moving the window to a screen with another pixel ratio makes the kept image the wrong
        // size, so it is drawn afresh.
        if (image_.isNull() || image_.devicePixelRatio() != dpr) render(dpr);
        QPainter p(this);
        QRectF area = event->rect();
        // The source rectangle is in image pixels: at ratio 2, an exposed area at (0, 100) of 560
        // × 50 reads (0, 200), 1120 × 100.
        p.drawImage(area, image_, QRectF(area.topLeft() * dpr, area.size() * dpr));
    }

  private:
    void render(double dpr) {
        const Appearance& a = Appearance::of(scheme_);
        image_ = QImage(
            QSize(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr))),
            QImage::Format_RGB32);
        prepareDiagramImage(image_);
        image_.fill(a.textBackground);
        QPainter p(&image_);
        p.scale(dpr, dpr);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(diagramFont(12, FontWeight::bold));
        p.setPen(a.primary);
        p.drawText(QRectF(20, 8, width() - 40, kHeaderHeight - 16), Qt::AlignLeft | Qt::AlignVCenter,
                   title());
        p.translate(0, kHeaderHeight);
        NodeGalleryView{NodeGalleryWindow::kSheetWidth}.paint(p, TarloTheme(), a);
        // Set only after painting, since the painter was already scaled by dpr above. paintEvent
        // compares against this value.
        image_.setDevicePixelRatio(dpr);
    }

    ColorScheme scheme_;
    double sheetHeight_ = 0;
    QImage image_;
};

// The line between the panes.
class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(128, 128, 128, 90)); }
};

} // namespace

NodeGalleryWindow::NodeGalleryWindow(QWidget* parent) : QMainWindow(parent) {
    // Closing deletes the window, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Node Gallery");
    resize(1180, 900);
    MenuModel::install(this, nullptr);
    auto* scroll = new QScrollArea(this);
    auto* sheet = new QWidget(scroll);
    auto* row = new QHBoxLayout(sheet);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(new GalleryPane(ColorScheme::light, sheet), 0, Qt::AlignTop);
    row->addWidget(new Divider(sheet));
    row->addWidget(new GalleryPane(ColorScheme::dark, sheet), 0, Qt::AlignTop);
    scroll->setWidget(sheet);
    scroll->setWidgetResizable(false);
    // The scroll area does not resize its widget, so the sheet takes its size from the filled
    // layout here.
    sheet->adjustSize();
    setCentralWidget(scroll);
}

} // namespace tarlo
