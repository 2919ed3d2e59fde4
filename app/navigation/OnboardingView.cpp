/*
 * Builds the welcome dialog and keeps its three steps in step with what has been done. Two facts
 * decide the look: whether the command-line tool was found, and whether the skill command was run
 * or copied. Each button handler changes a fact and then calls refresh, which restyles the whole
 * dialog from those facts, so no handler touches a step's check or a button's look itself. The
 * constructor makes every widget first, then calls checkCLI and refresh, because both use those
 * widgets. Nothing is stored until Skip or Get Started calls complete.
 */
#include "app/navigation/OnboardingView.h"

#include "app/navigation/AppIcon.h"
#include "app/navigation/LauncherStyle.h"
#include "app/navigation/LauncherSymbols.h"
#include "app/navigation/WelcomeCommand.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarlo {

namespace {

// The settings key that complete writes. Renaming it would leave values already stored under the
// old name.
constexpr const char* kOnboardingFirstRunCompleted = "onboarding.firstRunCompleted";
constexpr const char* kNoSkillsRepository = "Adding the tarlo skill is not available in this build.";

// The app's icon in a rounded tile; the accent with the workspace symbol when it has none.
class AppIconTile : public QWidget {
  public:
    explicit AppIconTile(QWidget* parent) : QWidget(parent) { setFixedSize(52, 52); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(tile);
        // An empty source rectangle makes Qt draw the whole pixmap, scaled to the tile; the clip
        // set just before rounds its corners.
        p.drawPixmap(QRectF(rect()), applicationIconPixmap(width(), devicePixelRatioF()), QRectF());
    }
};

// The command in a faint rounded box, selectable, cut in the middle when too long.
class CommandBox : public QLabel {
  public:
    // The Ignored width policy keeps a long command from asking for room: the layout decides the
    // width and the text is cut to fit. Without it, setting a new text during a resize could
    // change the width that the text was just cut for.
    explicit CommandBox(QWidget* parent) : QLabel(parent) {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setContentsMargins(12, 8, 12, 8);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(calloutFont(font()).pointSizeF());
        setFont(mono);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Keeps the uncut text apart from what the label displays, since text() may hold an ellipsis
    // in the middle. Anything that copies or shows the command must go through command().
    void setCommand(const QString& text) {
        full_ = text;
        setToolTip(text);
        updateElided();
    }
    const QString& command() const { return full_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        updateElided();
    }
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner scope ends this painter before QLabel opens its own on the same widget, as
            // Qt allows one active painter per widget. Painting the box first also puts it under
            // the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = launcherAppearance(this).primary, edge = fill;
            fill.setAlphaF(0.06);
            edge.setAlphaF(0.08);
            p.setPen(QPen(edge, 1));
            p.setBrush(fill);
            // The half-point inset puts the 1-point outline on pixel centres and keeps it inside
            // the widget, where it would otherwise be cut in half at the edges.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        }
        QLabel::paintEvent(event);
    }

  private:
    // Cuts the text to the width inside the margins: a box 300 wide has 300 - 12 - 12 = 276 for
    // text. With no room yet, the full text is set, and the next resize cuts it.
    void updateElided() {
        int room = std::max(0, contentsRect().width());
        setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
    }
    QString full_;
};

} // namespace

// Adding detail and trailing to the layouts makes them children of this row, whichever parent they
// were created with. Either may be null and is then left out.
WelcomeStepRow::WelcomeStepRow(const QString& title, const QString& subtitle, QWidget* detail,
                               QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24 + 13, 0, 0, 0); // the check is painted in the left 24 points
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    titleLabel->setFont(semibold);
    subtitle_ = new QLabel(subtitle, this);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(calloutFont(font()));
    setTextColor(subtitle_, launcherAppearance(this).secondary);
    column->addWidget(titleLabel);
    column->addWidget(subtitle_);
    if (detail) column->addWidget(detail);
    row->addLayout(column, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
}

void WelcomeStepRow::setDone(bool done) {
    if (done == done_) return;
    done_ = done;
    update();
}

// The subtitle was given its own colour, so it has to be set again when the palette changes; the
// check needs no such step, because paintEvent looks its colours up each time.
void WelcomeStepRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) setTextColor(subtitle_, launcherAppearance(this).secondary);
}

void WelcomeStepRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Appearance& colors = launcherAppearance(this);
    QColor dim = colors.secondary;
    // Scales the alpha the colour already has rather than replacing it: an alpha of 0.5 becomes
    // 0.3.
    dim.setAlphaF(dim.alphaF() * 0.6);
    paintLauncherSymbol(p, done_ ? LauncherSymbol::checkmarkCircle : LauncherSymbol::circle,
                        QRectF(0, 1, 22, 22), done_ ? colors.green : dim);
}

OnboardingView::OnboardingView(LauncherServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setWindowTitle("Welcome to Tarlo");
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(26, 26, 26, 4);
    header->setSpacing(14);
    header->addWidget(new AppIconTile(this));
    auto* titleBox = new QWidget(this);
    auto* titles = new QVBoxLayout(titleBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(3);
    auto* welcome = new QLabel("Welcome to Tarlo", this);
    QFont big = font();
    // A font sized in pixels reports a point size of -1, hence the fixed 15. Otherwise a 10-point
    // font gives a 14.5-point title.
    big.setPointSizeF(big.pointSizeF() > 0 ? big.pointSizeF() * 1.45 : 15);
    big.setWeight(QFont::Bold);
    welcome->setFont(big);
    subtitle_ = new QLabel("A couple of quick steps to get you set up.", this);
    subtitle_->setFont(calloutFont(font()));
    titles->addWidget(welcome);
    titles->addWidget(subtitle_);
    header->addWidget(titleBox, 0, Qt::AlignVCenter);
    header->addStretch();
    column->addLayout(header);

    install_ = new QPushButton("Install", this);
    installed_ = new QLabel("Installed", this);
    installed_->setFont(calloutFont(font()));
    // The page order matters: refresh selects index 0 for the button and 1 for the label. A stack
    // takes the size of its largest page, so the step's text does not shift when one replaces the
    // other.
    installSlot_ = new QStackedWidget(this);
    installSlot_->addWidget(install_);
    installSlot_->addWidget(installed_);
    installSlot_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* box = new QWidget(this);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(10);
    auto* command = new CommandBox(box);
    commandLabel_ = command;
    // With an empty repository the box shows the notice instead of a command, and both buttons are
    // off, so the notice can be neither run nor copied. Step 3 then stays open, but Skip and Get
    // Started still complete the welcome.
    bool hasRepository = !services_.skillsRepository.empty();
    command->setCommand(hasRepository ? skillInstallCommand(services_.skillsRepository)
                                      : kNoSkillsRepository);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    run_ = new QPushButton(launcherIcon(LauncherSymbol::play, Qt::white, 12), "Run", box);
    run_->setToolTip("Run it now in Terminal");
    copy_ = new QPushButton(box);
    copy_->setToolTip("Copy the command");
    run_->setEnabled(hasRepository);
    copy_->setEnabled(hasRepository);
    buttons->addWidget(run_);
    buttons->addWidget(copy_);
    buttons->addStretch();
    boxColumn->addWidget(command);
    boxColumn->addLayout(buttons);

    auto* steps = new QVBoxLayout;
    steps->setContentsMargins(26, 22, 26, 22);
    steps->setSpacing(18);
    step1_ = new WelcomeStepRow("Install Tarlo", "You've made a good choice!", nullptr, nullptr, this);
    step1_->setDone(true);
    // Where the tool was found, so a user who looks for it knows which one runs.
    foundAt_ = new QLabel(this);
    foundAt_->setObjectName("cliFoundAt");
    foundAt_->setWordWrap(true);
    foundAt_->setFont(captionFont(font()));
    foundAt_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    step2_ =
        new WelcomeStepRow("Install the tarlo CLI",
                           "Tarlo works best when agents can use the CLI to check tarlo files are correct, "
                           "and control Tarlo.",
                           foundAt_, installSlot_, this);
    step3_ = new WelcomeStepRow("Add the tarlo skill",
                                "This skill teaches your agents how to get the most out of Tarlo.", box,
                                nullptr, this);
    for (WelcomeStepRow* s : {step1_, step2_, step3_}) steps->addWidget(s);
    column->addLayout(steps);

    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    column->addWidget(divider_);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(26, 16, 26, 16);
    skip_ = new QPushButton("Skip", this);
    skip_->setAutoDefault(false);
    getStarted_ = new QPushButton("Get Started", this);
    footer->addWidget(skip_);
    footer->addStretch();
    footer->addWidget(getStarted_);
    column->addLayout(footer);

    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one
    // of these. Turning that off here and for Skip leaves Enter to Get Started, and only once
    // refresh makes it the default.
    for (QPushButton* b : {install_, run_, copy_}) b->setAutoDefault(false);
    connect(install_, &QPushButton::clicked, this, &OnboardingView::installCLI);
    connect(run_, &QPushButton::clicked, this, &OnboardingView::runInTerminal);
    connect(copy_, &QPushButton::clicked, this, &OnboardingView::copyCommand);
    connect(skip_, &QPushButton::clicked, this, &OnboardingView::complete);
    connect(getStarted_, &QPushButton::clicked, this, &OnboardingView::complete);

    checkCLI();
    refresh();
}

// Looks the tool up afresh and updates the flag and the line under step 2, but not the check or
// the Install button; the caller has to call refresh afterwards. A tool that is found but not on
// the PATH still counts as installed. For a file in /opt/bin, the hint names /opt/bin as the
// directory to add.
void OnboardingView::checkCLI() {
    std::optional<std::string> path = installedCLIPath();
    cliInstalled_ = path.has_value();
    foundAt_->setText(
        !path ? QString()
        : isOnPath(*path)
            ? "Found at " + displayPath(*path)
            : "Found at " + displayPath(*path) + ", not on your PATH yet: log in again, or add " +
                  displayPath(QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString()) +
                  " to it");
    foundAt_->setVisible(cliInstalled_);
}

QString OnboardingView::commandText() const {
    // The cast holds because the constructor stores a CommandBox in commandLabel_ and nothing
    // reassigns it. The header can only name QLabel, as CommandBox is local to this file.
    return static_cast<CommandBox*>(commandLabel_)->command();
}

// Any number outside 1 to 3 gives null.
WelcomeStepRow* OnboardingView::step(int number) const {
    return number == 1 ? step1_ : number == 2 ? step2_ : number == 3 ? step3_ : nullptr;
}

void OnboardingView::installCLI() {
    // The service may be unset, and its outcome is not read here: the check that follows decides
    // whether the step is done, so a cancelled or failed install leaves the Install button in
    // place.
    if (services_.installCLI) services_.installCLI(this);
    checkCLI();
    refresh();
}

void OnboardingView::runInTerminal() {
    // Done before anything starts: the step counts even when the terminal fails later.
    skillHandled_ = true;
    refresh();
    QString command = commandText();
    // The namespace is needed: inside the class, the plain name finds this member function and
    // hides the free one. On failure the command goes to the clipboard even when no alert service
    // is set.
    if (tarlo::runInTerminal(skillInstallArguments(services_.skillsRepository))) return;
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(command);
    if (services_.alert)
        services_.alert(this, "No Terminal Found",
                        QString("No terminal program (%1) could be started. The command was copied to the "
                                "clipboard; paste it into a terminal to add the skill.")
                            .arg(kTerminalProgram));
}

void OnboardingView::copyCommand() {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(commandText());
    skillHandled_ = true;
    setCopied(true);
    // Each copy resets the label on its own timer, as the first of quick copies decides.
    QPointer<OnboardingView> self(this);
    // Copies at 0 and 1000 ms start two timers: the label goes back at 1600 ms, and the second
    // timer at 2600 ms finds nothing left to change.
    QTimer::singleShot(copiedMs, this, [self] {
        if (self) self->setCopied(false);
    });
}

// The setting is written before the dialog closes. Closing with Escape goes through reject instead
// and never reaches this write.
void OnboardingView::complete() {
    QSettings().setValue(kOnboardingFirstRunCompleted, true);
    accept();
}

void OnboardingView::setCopied(bool copied) {
    copied_ = copied;
    refresh();
}

void OnboardingView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

// Derives the whole look from cliInstalled_, skillHandled_ and copied_, so it can be called at any
// time and any number of times once the constructor has made the widgets. Code that changes one of
// the three must call it afterwards.
void OnboardingView::refresh() {
    const Appearance& colors = launcherAppearance(this);
    setTextColor(subtitle_, colors.secondary);
    setTextColor(installed_, colors.secondary);
    setTextColor(foundAt_, colors.secondary);
    divider_->setStyleSheet(QString("color: %1;").arg(colors.separator.name(QColor::HexArgb)));
    styleButton(install_, ButtonLook::prominent, colors);
    styleButton(run_, ButtonLook::prominent, colors, true);
    styleButton(copy_, ButtonLook::bordered, colors, true);
    styleButton(skip_, ButtonLook::plain, colors);
    step2_->setDone(cliInstalled_);
    step3_->setDone(skillHandled_);
    installSlot_->setCurrentIndex(cliInstalled_ ? 1 : 0);
    copy_->setText(copied_ ? "Copied!" : "Copy to clipboard");
    copy_->setIcon(
        launcherIcon(copied_ ? LauncherSymbol::checkmark : LauncherSymbol::docOnDoc, colors.primary, 12));
    // Get Started works in either state; being ready only makes it prominent and the button that
    // Enter presses.
    bool ready = cliInstalled_ && skillHandled_;
    styleButton(getStarted_, ready ? ButtonLook::prominent : ButtonLook::bordered, colors, false, true);
    getStarted_->setAutoDefault(false);
    getStarted_->setDefault(ready);
}

} // namespace tarlo
