/*
 * Builds the single About window and the rich text of its credits. The maker's details are
 * compiled in through macros, pass through aboutPanelCredits, which escapes them and links https
 * addresses only, and end in a label whose clicked links go to openExternalLink. A static guarded
 * pointer holds the window between calls, so it is made on the first call, reused while open and
 * built afresh once closed. The QApplication must already exist, since its font and icon are read
 * here.
 */
#include "app/shell/AboutPanel.h"

#include "app/cli/RenderCLI.h"
#include "app/shell/Links.h"
#include "app/shell/WindowRegistry.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace tarlo {

namespace {

constexpr const char* kSyntaxSite = "https://mermaid.js.org";

bool httpsAddress(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

// text, linked to url when that is an https address.
QString linked(const QString& text, const QString& url) {
    // The text is escaped with or without a link, because the result is placed in rich text, where
    // a "<" or "&" in a name would be read as markup.
    if (!httpsAddress(url)) return text.toHtmlEscaped();
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a "%20" in the encoded address could be taken for a place marker.
    return QString("<a href=\"%1\">%2</a>")
        .arg(QUrl(url).toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

AboutMaker configuredMaker() {
    return {QString::fromUtf8(TARLO_ABOUT_MAKER), QString::fromUtf8(TARLO_ABOUT_MAKER_URL),
            QString::fromUtf8(TARLO_ABOUT_HANDLE), QString::fromUtf8(TARLO_ABOUT_HANDLE_URL)};
}

QString aboutPanelCredits(const AboutMaker& maker) {
    // pointSizeF() is -1 for a font sized in pixels, and 10 stands in for it: an 11 point font
    // gives 10 here, a pixel-sized one 9.
    double base = QApplication::font().pointSizeF();
    QString small = QString::number((base > 1 ? base : 10) - 1); // one point below the panel's text
    QString html = "<div align=center>";
    QString lines;
    if (!maker.name.trimmed().isEmpty()) lines += "Created by " + linked(maker.name.trimmed(), maker.url);
    if (QString handle = maker.handle.trimmed(); !handle.isEmpty()) {
        if (!handle.startsWith('@')) handle.prepend('@');
        // The break goes in only after a maker line, so a handle on its own doesn't start with an
        // empty line.
        lines += (lines.isEmpty() ? "" : "<br>") + linked(handle, maker.handleURL) + " on Twitter";
    }
    if (!lines.isEmpty()) html += lines + "<br><br>";
    html += QString("<span style=\"font-size:%1pt; color:palette(placeholder-text)\">Diagram syntax is "
                    "Mermaid-compatible. Mermaid © its authors (MIT) — <a href=\"%2\">%3</a></span>")
                .arg(small, kSyntaxSite, QUrl(kSyntaxSite).host());
    return html + "</div>";
}

QWidget* showAboutPanel(QWidget* parent) {
    static QPointer<QWidget> panel;
    // WA_DeleteOnClose destroys the window when it is closed, and QPointer then turns null by
    // itself. A plain pointer would dangle here on the next call.
    if (!panel) {
        panel = new QWidget(nullptr, Qt::Window);
        panel->setObjectName("aboutPanel");
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setWindowTitle("About Tarlo");
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(28, 24, 28, 24);
        column->setSpacing(8);
        QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            auto* image = new QLabel(panel);
            image->setPixmap(icon.pixmap(64, 64));
            column->addWidget(image, 0, Qt::AlignHCenter);
        }
        auto* name = new QLabel("Tarlo", panel);
        QFont big = name->font();
        big.setPointSizeF(big.pointSizeF() + 5);
        big.setBold(true);
        name->setFont(big);
        column->addWidget(name, 0, Qt::AlignHCenter);
        auto* version = new QLabel("Version " + QString::fromStdString(RenderCLI::version()), panel);
        column->addWidget(version, 0, Qt::AlignHCenter);
        auto* credits = new QLabel(aboutPanelCredits(configuredMaker()), panel);
        credits->setObjectName("aboutCredits");
        credits->setTextFormat(Qt::RichText);
        credits->setWordWrap(true);
        credits->setAlignment(Qt::AlignCenter);
        credits->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // The lambda needs no capture because panel is static. Passing the panel as context ends
        // the connection with it.
        QObject::connect(credits, &QLabel::linkActivated, panel,
                         [](const QString& link) { openExternalLink(panel, QUrl(link)); });
        column->addSpacing(6);
        column->addWidget(credits);
        panel->setFixedWidth(340);
    }
    (void)parent; // the panel stands alone, as the desktop's About windows do
    // No show() call comes before this, so a new panel depends on it to appear just as an open one
    // does to come forward.
    bringToFront(panel);
    return panel;
}

} // namespace tarlo
