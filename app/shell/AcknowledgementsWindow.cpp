/*
 * Shows the third-party components as a list beside a page of details. List rows stand in the
 * order of ThirdPartyLicense::all(), and the row number is used as the index into it. Choosing a
 * row discards the former page and builds a new one with detailOf, so at most one detail page
 * exists beside the placeholder. The window deletes itself when closed, so it must be created with
 * new.
 */
#include "app/shell/AcknowledgementsWindow.h"

#include "app/shell/Links.h"
#include "app/shell/MenuModel.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tarlo {

namespace {

// The format is fixed to plain text because QLabel otherwise guesses from the content, and a value
// with angle brackets could be rendered as markup instead of shown.
QLabel* selectable(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// One component: heading, use, the four facts, a divider and the licence text as written.
QWidget* detailOf(const ThirdPartyLicense& l, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QLabel(l.name, page);
    heading->setTextFormat(Qt::PlainText);
    QFont big = heading->font();
    // Scaled from the label's own font, so the heading follows the desktop's setting: 10 points
    // become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setWeight(QFont::DemiBold);
    heading->setFont(big);
    auto* use = new QLabel(l.purpose, page);
    use->setTextFormat(Qt::PlainText);
    use->setForegroundRole(QPalette::PlaceholderText);
    auto* headingBox = new QVBoxLayout;
    headingBox->setSpacing(4);
    headingBox->addWidget(heading);
    headingBox->addWidget(use);
    column->addLayout(headingBox);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(14);
    facts->setVerticalSpacing(6);
    int row = 0;
    // Captures row by reference and advances it only when placing the value, so a label and its
    // value share a grid row: Version lands in row 0, Source in row 3.
    auto fact = [&](const QString& label, QWidget* value) {
        auto* name = new QLabel(label, page);
        name->setForegroundRole(QPalette::PlaceholderText);
        facts->addWidget(name, row, 0, Qt::AlignRight | Qt::AlignTop);
        facts->addWidget(value, row++, 1, Qt::AlignLeft | Qt::AlignTop);
    };
    fact("Version", selectable(l.version, page));
    fact("Author", selectable(l.author, page));
    fact("License", selectable(l.license, page));
    QUrl url(l.url, QUrl::StrictMode);
    // An address without a scheme, such as "example.org/x", parses as a relative path. It is shown
    // as plain text, since there would be nothing to open.
    if (url.isValid() && !url.scheme().isEmpty()) {
        auto* link = new QLabel(
            QString("<a href=\"%1\">%2</a>")
                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), QString(l.url).toHtmlEscaped()),
            page);
        link->setTextFormat(Qt::RichText);
        link->setObjectName("acknowledgementSource");
        // The page is the context object, so the connection ends when the page is deleted on the
        // next selection and the captured pointer is never used after that.
        QObject::connect(link, &QLabel::linkActivated, page,
                         [page](const QString& href) { openExternalLink(page, QUrl(href)); });
        fact("Source", link);
    } else {
        auto* plain = new QLabel(l.url, page);
        plain->setTextFormat(Qt::PlainText);
        fact("Source", plain);
    }
    facts->setColumnStretch(1, 1);
    column->addLayout(facts);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    // Plain text: the file's own characters, "<address>" included, selectable and monospaced.
    auto* text = new QPlainTextEdit(page);
    text->setObjectName("licenseText");
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point below the system's fixed font but at least 7: 10 gives 9, 7.5 gives 7, and the -1
    // of a pixel-sized font also gives 7.
    mono.setPointSizeF(std::max(7.0, mono.pointSizeF() - 1));
    text->setFont(mono);
    text->setPlainText(QString::fromUtf8(l.text));
    // The licence text alone has a stretch factor, so it takes the height the rows above leave
    // over.
    column->addWidget(text, 1);
    return page;
}

} // namespace

AcknowledgementsWindow::AcknowledgementsWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Acknowledgements");
    resize(820, 600);
    setMinimumSize(680, 480);
    MenuModel::install(this, nullptr);
    auto* split = new QSplitter(this);
    auto* list = new QListWidget(split);
    list->setObjectName("acknowledgementList");
    list->setMinimumWidth(190);
    list->setMaximumWidth(280);
    auto* detail = new QStackedWidget(split);
    detail->setObjectName("acknowledgementDetail");
    auto* none = new QLabel("No package selected", detail);
    none->setAlignment(Qt::AlignCenter);
    none->setForegroundRole(QPalette::PlaceholderText);
    // Must be added first: the selection handler below keeps the widget at index 0 and deletes
    // those after it.
    detail->addWidget(none);
    for (const ThirdPartyLicense& l : ThirdPartyLicense::all())
        list->addItem(QString("%1\n%2").arg(l.name, l.license));
    // Deleting a page also takes it out of the stack, so index 1 is each time the next one, until
    // the placeholder is left and showing. The new page then gets index 1 and has to be made
    // current explicitly.
    connect(list, &QListWidget::currentRowChanged, detail, [detail](int row) {
        while (detail->count() > 1) delete detail->widget(1);
        // Qt sends -1 when no row is current. Returning here leaves the placeholder visible and
        // keeps -1 from becoming a huge index in the cast to size_t.
        if (row < 0 || row >= static_cast<int>(ThirdPartyLicense::all().size())) return;
        detail->setCurrentIndex(
            detail->addWidget(detailOf(ThirdPartyLicense::all()[static_cast<size_t>(row)], detail)));
    });
    // The two widths add up to the window's initial 820. When the window is widened, the detail
    // side takes the extra room, as it alone has a stretch factor.
    split->setSizes({210, 610});
    split->setStretchFactor(1, 1);
    setCentralWidget(split);
}

} // namespace tarlo
