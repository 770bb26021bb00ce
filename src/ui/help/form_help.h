#pragma once
// The help window: the user instructions in an editable box and a close
// button. Shown and hidden for the whole run, never destroyed early.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class TFHelp : public QWidget {
    Q_OBJECT
public:
    explicit TFHelp(QWidget* parent = nullptr);

    QPlainTextEdit* MemoHelp = nullptr;
    QPushButton* ButtonCloseHelp = nullptr;

    void ButtonCloseHelpClick();

    // The instructions as the window starts with them, one entry per line.
    static QString helpText();
};
