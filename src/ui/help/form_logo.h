#pragma once
// The about panel: the maker's logo and details, no border, no caption.
// Also the splash panel after start; any click on it hides it.

#include <QWidget>

class QFrame;
class QLabel;
class QTextEdit;

class TFLogo : public QWidget {
    Q_OBJECT
public:
    explicit TFLogo(QWidget* parent = nullptr);

    QFrame* PanelLogo = nullptr;
    QLabel* ImageKVERN = nullptr;
    QFrame* PanelAtributi = nullptr;
    QTextEdit* Memo1 = nullptr;
    QTextEdit* Memo2 = nullptr;
    QTextEdit* Memo3 = nullptr;
    QTextEdit* Memo4 = nullptr;

    void PanelLogoClick();
    void ImageKVERNClick();
    void PanelAtributiClick();
    void Memo1Click();
    void Memo2Click();
    void Memo3Click();
    void Memo4Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
