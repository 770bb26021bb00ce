#pragma once
// The main window's status bar: four sunken panels (0 the port, 1 the
// meter's type, 2 its configuration, 3 the messages, which takes the rest of
// the bar) and the notices of conditions that last (the archive failing, no
// sound device).
//
// A notice has a red panel of its own beside panel 3, where the messages do
// not overwrite it and which never cuts panel 3's text: it takes only the
// room that text leaves before the widget lying over the bar's right end
// (the page tabs). A new condition is shown in a few words until NoticeTimer
// runs out, then as a marker; the whole text is its tip.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>

class QLabel;
class QTimer;

namespace tns::ui {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanels = 4;

    // Its panels fill the width it is given (setGeometry).
    explicit StatusBar(QWidget* parent = nullptr);

    // Panel 0..3; other numbers are ignored.
    void setText(int panel, const QString& text);
    QString text(int panel) const;

    // A sibling lying over the bar's right end: panel 3's visible part, and
    // with it a notice, ends before it.
    void setCoveredBy(QWidget* sibling);

    enum class Notice { Archive, Sound };
    // text: the whole of it, for the tip; words: the condition in a few
    // words (no path, no address, no detail), the text itself when empty.
    // A notice says something new when its words change. Empty text: that
    // condition is over.
    void showNotice(Notice which, const QString& text, const QString& words = QString());
    QString noticeText(Notice which) const;
    QTimer* noticeTimer() const { return NoticeTimer; } // null until the first notice

signals:
    // Every write of a panel, also one that leaves its text as it was.
    void written(int panel, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Panel 3 and the notice share the bar's visible room, panel 3's text first.
    void layoutMessages();

    struct Shown {
        QString text;
        QString words;
        bool fresh = false; // has something new to say, until NoticeTimer runs out
    };

    std::array<QLabel*, kPanels> panels_{};
    QLabel* noticePanel_ = nullptr;
    QTimer* NoticeTimer = nullptr;
    QPointer<QWidget> coveredBy_;
    std::array<Shown, 2> notices_; // by Notice
    std::size_t newest_ = 0; // the notice that changed last
};

} // namespace tns::ui
