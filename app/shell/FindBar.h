#pragma once
// The find bar over a document: the text to find, how many matches there are and which is shown
// ("2 of 5", "No matches"), buttons for the previous and next match, and a close button. Return
// and F3 go to the next match, Shift+Return and Shift+F3 to the previous one, Escape closes.

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tarlo {

class FindBar : public QWidget {
    Q_OBJECT
  public:
    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QString query() const;
    // Shows the count: current from 0 of total; total 0 with a query says "No matches".
    void setCount(int current, int total);
    QString countText() const;
    // Shown with the keyboard in the field, its text selected to be typed over.
    void open();

  signals:
    void queryChanged(const QString& query);
    void next();
    void previous();
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* field_;
    QLabel* count_;
    QToolButton *previous_, *next_, *close_;
};

} // namespace tarlo
