#pragma once
// What a window's detail shows while no document is: the app's icon and name, a pointer to the
// sidebar, and four actions: copy the init prompt, rescan the folders, add a folder, open the docs.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tarlo {

class RepoStore;

// One action: an icon (or a small progress indicator), a title and a subtitle; the whole row
// is the hit area and shows a faint background under the pointer.
class ActionRow : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Symbol { sparkles, checkmark, arrowClockwise, folderBadgePlus, book };

    ActionRow(Symbol symbol, QColor tint, QString title, QString subtitle, QWidget* parent = nullptr);

    void setSymbol(Symbol symbol);
    void setTitle(const QString& title);
    void setShowsProgress(bool on);
    const QString& title() const { return title_; }
    Symbol symbol() const { return symbol_; }
    bool showsProgress() const { return showsProgress_; }
    bool hovering() const { return hovering_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    Symbol symbol_;
    QColor tint_;
    QString title_, subtitle_;
    bool showsProgress_ = false, hovering_ = false;
    int spin_ = 0;
};

class EmptyStateView : public QWidget {
    Q_OBJECT
  public:
    // How long "Copied!" shows after a copy.
    static constexpr int copiedMs = 1600;

    explicit EmptyStateView(RepoStore& store, QWidget* parent = nullptr);

    ActionRow* copyRow() const { return copy_; }
    ActionRow* scanRow() const { return scan_; }
    ActionRow* pickRow() const { return pick_; }
    ActionRow* docsRow() const { return docs_; }
    bool copied() const { return copied_; }

    // The folder chooser; tests answer it. Returns the chosen folder, or "" when cancelled.
    std::function<QString(QWidget* parent)> chooseFolder;

  private:
    void copyInitPrompt();
    void pickDirectory();
    void setCopied(bool copied);
    void followScanning();

    QPointer<RepoStore> store_;
    ActionRow *copy_, *scan_, *pick_, *docs_;
    bool copied_ = false;
};

} // namespace tarlo
