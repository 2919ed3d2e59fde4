/*
 * Builds the launcher page and keeps it in step with the workspace library, the onboarding
 * controller and the tool on disk. Creating, renaming and deleting only write to the library; the
 * rows are replaced when it signals projectsChanged. Whether the welcome is up is the controller's
 * state: presentedChanged opens or closes the sheet, and the sheet's end sets the state back to
 * false. A rename in progress is held in renaming_ and renameSheet_ until it is committed or its
 * sheet finishes. Calls out of the launcher go through services_, whose functions may be empty and
 * are tested before use.
 */
#include "app/navigation/LauncherView.h"

#include "app/cli/CLIInstaller.h"
#include "app/navigation/LauncherAccount.h"
#include "app/navigation/LauncherStyle.h"
#include "app/navigation/LauncherSymbols.h"
#include "app/navigation/OnboardingController.h"
#include "app/navigation/OnboardingView.h"
#include "app/publish/AccountStore.h"
#include "app/workspace/ProjectLibrary.h"

#include <QCursor>
#include <QDir>
#include <QEasingCurve>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarlo {

namespace {

// The QSettings key read each time the launcher is shown; while it is missing or false, the
// welcome is presented.
constexpr const char* kFirstRunCompleted = "onboarding.firstRunCompleted";

// The rounded card behind the workspaces, faintly filled and edged.
class WorkspaceCard : public QWidget {
  public:
    explicit WorkspaceCard(QWidget* parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance& colors = launcherAppearance(this);
        QColor fill = colors.controlBackground, edge = colors.primary;
        fill.setAlphaF(0.6);
        edge.setAlphaF(0.08);
        QPainterPath card;
        // The half-pixel inset puts the middle of the 1px edge on pixel centres, which keeps it
        // sharp and inside the widget.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(card, fill);
        p.setPen(QPen(edge, 1));
        p.drawPath(card);
    }
};

// A fixed square showing one symbol. It looks its colour up while painting, so a palette change
// needs no more than a repaint.
class SymbolView : public QWidget {
  public:
    SymbolView(LauncherSymbol symbol, int size, QWidget* parent) : QWidget(parent), symbol_(symbol) {
        setFixedSize(size, size);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintLauncherSymbol(p, symbol_, QRectF(rect()), launcherAppearance(this).secondary);
    }

  private:
    LauncherSymbol symbol_;
};

// Spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text) {
    // For " \tA b " start stops at 2 and end at 5, which leaves "A b" with its inner space. In a
    // text of blanks alone start reaches the end, the second loop does nothing and the result is
    // empty.
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

} // namespace

TarloProject createNewWorkspace(ProjectLibrary& library) {
    return library.createProject(library.uniqueProjectName("New Workspace"), {});
}

QString folderSummary(const TarloProject& project) {
    if (project.folders.empty()) return "No folders";
    // cleanPath drops a trailing slash, without which fileName would be empty: "/src/app/" gives
    // "app".
    if (project.folders.size() == 1)
        return QFileInfo(QDir::cleanPath(QString::fromStdString(project.folders.front()))).fileName();
    return QString("%1 folders").arg(project.folders.size());
}

// The row shows a copy of the name and folder summary taken here and does not follow later edits;
// rebuildRows makes a new row instead.
ProjectRow::ProjectRow(const TarloProject& project, QWidget* parent)
    : QAbstractButton(parent), id_(project.id), summary_(folderSummary(project)),
      animation_(new QVariantAnimation(this)) {
    setText(QString::fromStdString(project.name));
    setToolTip(QString::fromStdString(project.name));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_->setDuration(120);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // hover_ runs from 0 to 1 and is the one input paintEvent needs for the hover look, so each
    // step stores it and asks for a repaint.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hover_ = v.toDouble();
        update();
    });
}

// These are the paddings and the gap that paintEvent uses (7, name, 2, caption, 7), and the fixed
// vertical policy makes the sum the row's height. Change both places together.
QSize ProjectRow::sizeHint() const {
    QFontMetrics body(font()), caption(captionFont(font()));
    return {240, 7 + body.height() + 2 + caption.height() + 7};
}

// Starts from the current hover_ rather than from 0 or 1, so a pointer that leaves at 0.4 fades
// from 0.4 to 0 without a jump.
void ProjectRow::animateHover(double to) {
    animation_->stop();
    animation_->setStartValue(hover_);
    animation_->setEndValue(to);
    animation_->start();
}

void ProjectRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    animateHover(1.0);
}

void ProjectRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    animateHover(0.0);
}

void ProjectRow::settleHover() {
    // A popup takes the pointer's events while it shows, so the row may never hear it leave.
    animateHover(rect().contains(mapFromGlobal(QCursor::pos())) ? 1.0 : 0.0);
}

void ProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance& colors = launcherAppearance(this);
    QColor wash = colors.primary;
    // Full hover gives an 8% wash and half hover 4%; at rest it is fully transparent.
    wash.setAlphaF(0.08 * hover_);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(background, wash);

    QRectF inner = QRectF(rect()).adjusted(10, 7, -10, -7);
    // The symbol's colour does not blend: it switches once the fade passes the middle.
    QColor symbolColor = hover_ > 0.5 ? colors.accent : colors.secondary;
    paintLauncherSymbol(p, LauncherSymbol::stack, QRectF(inner.left(), inner.center().y() - 9, 22, 18),
                        symbolColor);

    QColor chevron = colors.tertiary;
    // Multiplying keeps the colour's own alpha as the upper limit and hides the chevron at rest.
    // Its space is taken from the text either way, so a long name is not cut anew on hover.
    chevron.setAlphaF(chevron.alphaF() * hover_);
    QRectF chevronBox(inner.right() - 10, inner.center().y() - 5, 10, 10);
    paintLauncherSymbol(p, LauncherSymbol::chevronRight, chevronBox, chevron);

    double textLeft = inner.left() + 22 + 10;
    // In a row 240 wide the inner box runs from 10 to 230, the chevron starts at 220 and the text
    // at 42, which leaves 220 - 42 - 8 = 170 for the text.
    double textWidth = chevronBox.left() - textLeft - 8;
    QFont name = font();
    name.setWeight(QFont::Medium);
    QFont caption = captionFont(font());
    QFontMetricsF nameMetrics(name), captionMetrics(caption);
    p.setFont(name);
    p.setPen(colors.primary);
    // drawText takes the baseline, not the top, so the ascent is added here and again for the
    // caption.
    p.drawText(QPointF(textLeft, inner.top() + nameMetrics.ascent()),
               nameMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    // The summary is cut in the middle so that both ends of a folder name stay readable; the name
    // above loses its end.
    p.setFont(caption);
    p.setPen(colors.secondary);
    p.drawText(QPointF(textLeft, inner.top() + nameMetrics.height() + 2 + captionMetrics.ascent()),
               captionMetrics.elidedText(summary_, Qt::ElideMiddle, textWidth));
}

// The sheet renames nothing and does not close itself on Rename: it emits committed, and the
// launcher's commitRename saves and then accepts it. Cancel rejects it directly.
RenameWorkspaceSheet::RenameWorkspaceSheet(const QString& name, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Rename Project");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel("Rename Project", this);
    title->setFont(headlineFont(font()));
    field_ = new QLineEdit(name, this);
    field_->setPlaceholderText("Project name");
    field_->setFixedWidth(280);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton("Cancel", this);
    rename_ = new QPushButton("Rename", this);
    // An auto-default button becomes the default while it has focus, which would take that role
    // from Rename.
    cancel_->setAutoDefault(false);
    rename_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(rename_);
    column->addWidget(title);
    column->addWidget(field_);
    column->addLayout(buttons);
    // Uses the same trimming as commitRename, so the button is enabled just when there is a name
    // to save.
    auto update = [this] { rename_->setEnabled(!trimSpacesAndTabs(field_->text()).isEmpty()); };
    connect(field_, &QLineEdit::textChanged, this, update);
    // textChanged does not fire for the text given to the field's constructor, so the first state
    // is set by hand.
    update();
    // Return in the field commits even while the name is blank (nothing is renamed then).
    connect(field_, &QLineEdit::returnPressed, this, [this] { emit committed(field_->text()); });
    connect(rename_, &QPushButton::clicked, this, [this] { emit committed(field_->text()); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

ProjectLauncherView::ProjectLauncherView(ProjectLibrary& library, OnboardingController& onboarding,
                                         AccountStore& account, LauncherServices services, QWidget* parent)
    : QWidget(parent), library_(library), onboarding_(onboarding), accountStore_(account),
      services_(std::move(services)) {
    setMinimumSize(560, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);

    title_ = new QLabel("Tarlo", this);
    title_->setFont(headlineFont(font()));
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    column->addSpacing(8);

    auto* card = new WorkspaceCard(this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 14, 0, 0);
    cardColumn->setSpacing(8);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 0, 16, 0);
    header_ = new QLabel("Workspaces", card);
    header_->setFont(headlineFont(font()));
    newWorkspace_ = new QPushButton("Workspace", card);
    newWorkspace_->setToolTip("Create a new workspace");
    newWorkspace_->setAutoDefault(false);
    headerRow->addWidget(header_);
    headerRow->addStretch();
    headerRow->addWidget(newWorkspace_);
    cardColumn->addLayout(headerRow);

    cardPages_ = new QStackedWidget(card);
    scroll_ = new QScrollArea(cardPages_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    rowsColumn_ = new QVBoxLayout(list);
    rowsColumn_->setContentsMargins(8, 0, 8, 8);
    rowsColumn_->setSpacing(2);
    // The stretch stays the last item and pushes the rows to the top; rebuildRows inserts from
    // index 0, ahead of it.
    rowsColumn_->addStretch();
    scroll_->setWidget(list);
    // setWidget turns autoFillBackground on, so it has to be cleared again after that call.
    list->setAutoFillBackground(false); // the card shows through
    // The order of the pages matters: the list is index 0 and the empty page, added below, is
    // index 1. rebuildRows and showsEmptyState use these numbers.
    cardPages_->addWidget(scroll_);

    auto* empty = new QWidget(cardPages_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    emptyIcon_ = new SymbolView(LauncherSymbol::stack, 40, empty);
    emptyTitle_ = new QLabel("No workspaces yet", empty);
    QFont emptyFont = headlineFont(font());
    // A font sized in pixels reports -1 points, which cannot be scaled, so 15 points stands in. A
    // 10 point font becomes 13.
    emptyFont.setPointSizeF(emptyFont.pointSizeF() > 0 ? emptyFont.pointSizeF() * 1.3 : 15);
    emptyTitle_->setFont(emptyFont);
    emptyText_ = new QLabel("Create your first workspace with the button above.", empty);
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(8);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch();
    cardPages_->addWidget(empty);
    cardColumn->addWidget(cardPages_, 1);

    auto* cardBox = new QHBoxLayout;
    cardBox->setContentsMargins(14, 0, 14, 12);
    cardBox->addWidget(card);
    column->addLayout(cardBox, 1);

    auto* divider = new QFrame(this);
    // restyle finds the line by this name, as no member holds it.
    divider->setObjectName("divider");
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->setSpacing(16);
    docs_ = new QPushButton("Read the Docs", this);
    feedback_ = new QPushButton("Feedback", this);
    cliWarning_ = new QPushButton("CLI not installed", this);
    account_ = new LauncherAccountControl(account, this);
    for (QPushButton* b : {docs_, feedback_, cliWarning_}) {
        b->setFont(calloutFont(font()));
        b->setAutoDefault(false);
    }
    footer->addWidget(docs_);
    footer->addWidget(feedback_);
    // Only the pages the build was given.
    if (services_.docsURL.isEmpty()) docs_->hide();
    if (services_.feedbackURL.isEmpty()) feedback_->hide();
    footer->addStretch();
    footer->addWidget(cliWarning_);
    footer->addWidget(account_);
    column->addLayout(footer);

    connect(newWorkspace_, &QPushButton::clicked, this, &ProjectLauncherView::createWorkspace);
    connect(docs_, &QPushButton::clicked, this, [this] {
        if (services_.openURL) services_.openURL(this, services_.docsURL);
    });
    connect(feedback_, &QPushButton::clicked, this, [this] {
        if (services_.openURL) services_.openURL(this, services_.feedbackURL);
    });
    connect(cliWarning_, &QPushButton::clicked, this, &ProjectLauncherView::installCLI);
    connect(&library_, &ProjectLibrary::projectsChanged, this, &ProjectLauncherView::rebuildRows);
    connect(&onboarding_, &OnboardingController::presentedChanged, this,
            &ProjectLauncherView::presentedChanged);

    // The signals connected above tell of later changes only, so the first look, rows and tool
    // state are filled in here, once the widgets these calls touch exist.
    restyle();
    rebuildRows();
    checkCLI();
}

// A welcome closed with its window is closed all the same.
ProjectLauncherView::~ProjectLauncherView() {
    // Both connections are cut before setPresented(false), so neither the controller nor the
    // closing sheet can call back into a view that is being destroyed. The sheet itself is a child
    // and goes with the view.
    disconnect(&onboarding_, nullptr, this, nullptr);
    if (welcome_) {
        disconnect(welcome_, nullptr, this, nullptr);
        onboarding_.setPresented(false);
    }
}

// Reads the rows back from the layout in display order. The stretch has no widget, so the cast
// gives null and it is skipped; rows already taken out and waiting for deletion are not counted.
QList<ProjectRow*> ProjectLauncherView::rows() const {
    QList<ProjectRow*> out;
    for (int i = 0; i < rowsColumn_->count(); ++i)
        if (auto* row = qobject_cast<ProjectRow*>(rowsColumn_->itemAt(i)->widget())) out << row;
    return out;
}

bool ProjectLauncherView::showsEmptyState() const {
    return cardPages_->currentIndex() == 1;
}

void ProjectLauncherView::rebuildRows() {
    // Later: the row may be the one whose click is being handled.
    for (ProjectRow* row : rows()) {
        // Taken out of the layout and hidden at once, since the deletion waits for the event loop
        // and the old row would otherwise show among the new ones until then.
        rowsColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    int at = 0;
    for (const TarloProject& project : library_.projects()) {
        auto* row = new ProjectRow(project, rowsColumn_->parentWidget());
        // The handlers run long after this loop, so they hold their own copy of the id and not a
        // reference to the record.
        std::string id = project.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            if (services_.openWorkspace) services_.openWorkspace(id);
        });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint& at) {
            // The menu belongs to the view and not to the row, so it outlives a rebuild that
            // deletes the row while the menu is open. The settleHover connection ends with the
            // row.
            QMenu* menu = makeRowMenu(id, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            connect(menu, &QMenu::aboutToHide, row, &ProjectRow::settleHover);
            menu->popup(row->mapToGlobal(at));
        });
        rowsColumn_->insertWidget(at++, row);
    }
    cardPages_->setCurrentIndex(library_.projects().empty() ? 1 : 0);
}

// The actions keep the id alone and go to the library or the services when chosen, so a menu left
// open acts on the record as it is then. The given parent owns the menu.
QMenu* ProjectLauncherView::makeRowMenu(const std::string& projectID, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction("Open", this, [this, projectID] {
        if (services_.openWorkspace) services_.openWorkspace(projectID);
    });
    menu->addAction(QString("Rename") + QChar(0x2026), this, [this, projectID] { beginRename(projectID); });
    menu->addSeparator();
    // At once and without a question: the folders on disk are not touched.
    menu->addAction("Delete", this, [this, projectID] { library_.remove(projectID); });
    return menu;
}

void ProjectLauncherView::createWorkspace() {
    // The record is in the library before the window is asked for, because the service receives
    // only its id.
    TarloProject project = createNewWorkspace(library_);
    if (services_.openNewWorkspace) services_.openNewWorkspace(project.id);
}

void ProjectLauncherView::beginRename(const std::string& projectID) {
    std::optional<TarloProject> project = library_.project(projectID);
    // The workspace may have been removed since the menu was built; then no sheet opens.
    if (!project) return;
    // An earlier sheet is dropped without saving, so one rename at most is pending.
    if (renameSheet_) renameSheet_->deleteLater();
    renaming_ = projectID;
    auto* sheet = new RenameWorkspaceSheet(QString::fromStdString(project->name), this);
    renameSheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &RenameWorkspaceSheet::committed, this, &ProjectLauncherView::commitRename);
    // An older sheet can finish after a newer one has taken its place; the comparison stops it
    // from clearing the newer rename.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (renameSheet_ == sheet) renaming_.reset();
    });
    // open returns at once; the outcome arrives through committed and finished.
    sheet->open();
}

void ProjectLauncherView::commitRename(const QString& text) {
    if (!renaming_) return;
    std::string id = *renaming_;
    // Cleared before saving, so a second committed signal from the same sheet finds no pending
    // rename and returns above.
    renaming_.reset();
    QString name = trimSpacesAndTabs(text);
    // The stored record as it is now: a rename changes the name alone.
    if (std::optional<TarloProject> stored = library_.project(id); stored && !name.isEmpty()) {
        stored->name = name.toStdString();
        library_.save(*stored);
    }
    // Closes the sheet even when nothing was saved, as with a blank name or a record that has
    // gone.
    if (renameSheet_) renameSheet_->accept();
}

void ProjectLauncherView::installCLI() {
    if (services_.installCLI) services_.installCLI(this);
    // Checks as soon as the service returns. An install that ends later shows at the next check:
    // when the launcher is shown again or the welcome is closed.
    checkCLI();
}

// Looks where the app installs the tool: the per-user launcher each start keeps, and the
// system-wide one the install item writes.
void ProjectLauncherView::checkCLI() {
    cliPath_ = installedCLIPath();
    cliInstalled_ = cliPath_.has_value();
    cliWarning_->setVisible(!cliInstalled_);
    cliWarning_->setToolTip(
        QString("Install the tarlo command line tool (not found at %1 or %2)")
            .arg(displayPath(userLauncherPath()), displayPath(CLIInstaller::launcherPath())));
}

void ProjectLauncherView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they must not bring the welcome up again.
    if (event->spontaneous()) return;
    checkCLI();
    // After the window itself is on screen, so the welcome lies over it.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) return; // closed at once, as when workspaces were reopened
        // setPresented may already open the sheet through presentedChanged; the call below then
        // finds welcome_ set and does nothing. That call is needed when the controller was
        // presented before the view was visible.
        if (!QSettings().value(kFirstRunCompleted, false).toBool()) onboarding_.setPresented(true);
        if (onboarding_.isPresented()) presentWelcome();
    });
}

void ProjectLauncherView::presentedChanged(bool presented) {
    if (presented) {
        // While the view is hidden nothing opens here; showEvent looks at isPresented later and
        // catches up.
        if (isVisible()) presentWelcome();
        return;
    }
    if (welcome_) welcome_->close();
    // A tool installed from the welcome hides the warning.
    checkCLI();
}

void ProjectLauncherView::presentWelcome() {
    // Both showEvent and presentedChanged lead here, so this test keeps a second sheet from
    // opening over the first.
    if (welcome_) return;
    auto* sheet = new OnboardingView(services_, this);
    welcome_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // finished comes whether the sheet was accepted, rejected or closed, so the controller does
    // not go on believing that the welcome is up.
    connect(sheet, &QDialog::finished, this, [this] { onboarding_.setPresented(false); });
    sheet->open();
}

void ProjectLauncherView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
}

// Style sheets and icons carry fixed colours, so they are rebuilt here at construction and after
// each palette change. The rows and the card read their colours while painting and need only a
// repaint.
void ProjectLauncherView::restyle() {
    const Appearance& colors = launcherAppearance(this);
    setTextColor(header_, colors.secondary);
    setTextColor(emptyText_, colors.secondary);
    styleButton(newWorkspace_, ButtonLook::prominent, colors, true);
    // White in light and dark alike, to match the fixed white text of the prominent button.
    newWorkspace_->setIcon(launcherIcon(LauncherSymbol::plus, Qt::white, 12));
    styleButton(docs_, ButtonLook::plain, colors);
    docs_->setIcon(launcherIcon(LauncherSymbol::book, colors.secondary, 14));
    styleButton(feedback_, ButtonLook::plain, colors);
    feedback_->setIcon(launcherIcon(LauncherSymbol::bubbles, colors.secondary, 14));
    styleButton(cliWarning_, ButtonLook::warning, colors);
    cliWarning_->setIcon(launcherIcon(LauncherSymbol::warning, colors.red, 14));
    // A plain frame line is drawn in the foreground colour, which is why color, and not a
    // background, sets the divider's look.
    if (auto* divider = findChild<QFrame*>("divider"))
        divider->setStyleSheet(QString("color: %1;").arg(colors.separator.name(QColor::HexArgb)));
    account_->restyle();
    update();
}

} // namespace tarlo
