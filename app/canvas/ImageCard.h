#pragma once
// An image block as a card: the image scaled to fit at most maxWidth, or a placeholder with the
// alt text and source. Only regular files under a size cap are read, decoded off the main
// thread under an allocation limit; a FIFO, a device or a remote address shows the placeholder.
// An image file made from the document carries no image from outside the document's repository:
// drawn for one, such an image is the placeholder; on screen it is shown, marked as outside.

#include "app/canvas/CanvasCard.h"

#include <QImage>

#include <memory>
#include <optional>
#include <string>

namespace tarlo {

class ImageCard : public CanvasCard {
    Q_OBJECT
  public:
    static constexpr size_t maxFileBytes = size_t{64} << 20;
    static constexpr double kMaxWidth = 660; // the widest an image card is drawn, on any host

    explicit ImageCard(int blockOffset, QGraphicsItem* parent = nullptr);

    // Reads the image again only when src changed (or the folder it resolves against).
    void setImage(const std::string& src, const std::string& alt);
    const std::string& src() const { return src_; }
    bool loaded() const { return !image_.isNull(); }
    // The placeholder's caption: "alt — src", or src alone.
    QString caption() const;
    // Whether the image lies outside the document's repository.
    bool outside() const { return outside_; }
    // Drawn for an image file: why the image was left out, or empty.
    const std::string& leftOut() const { return leftOut_; }

    QSizeF size() const override { return size_; }
    void setEnvironment(const CardEnvironment& env) override;
    void setAvailableWidth(double width) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The card's size for an image of these pixels (none: the placeholder's) at most maxWidth wide.
    static QSizeF sizeFor(std::optional<QSize> pixels, const std::string& src, const std::string& alt,
                          double maxWidth);
    // The placeholder's size without shaping its caption, which costs more than a long document's
    // thousands of images can spend while it opens: its characters stand in for its width.
    static QSizeF estimatedPlaceholder(const std::string& src, const std::string& alt, double maxWidth);
    // The pixel size an image file's header gives, without decoding it; none for anything that is
    // not a regular image file within the size cap.
    static std::optional<QSize> headerSize(const std::string& path);
    // The size it will most likely take (its file's header read elsewhere), kept until it loads.
    void expectSize(QSizeF size);

    // The file src names for a document in sourceDir.
    static std::string resolvedPath(const std::string& src, const std::string& sourceDir);
    // Reads and decodes; a null image for anything that is not a readable regular image file,
    // and then why, when asked.
    static QImage decode(const std::string& path, std::string* why = nullptr);
    // The note an outside image carries on screen.
    static QString outsideNote();

  private:
    void load();
    void measure();

    std::string src_, alt_, sourceDir_;
    ColorScheme scheme_ = ColorScheme::light;
    bool staticRender_ = false;
    double maxWidth_ = kMaxWidth;
    QImage image_;
    bool outside_ = false;
    std::string leftOut_;
    std::shared_ptr<int> ticket_; // the load in flight; a newer one replaces it
    QSizeF size_;
    std::optional<QSizeF> expected_;
};

} // namespace tarlo
