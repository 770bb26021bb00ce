#pragma once
// A progress window for work that the window goes on answering during: it
// shows itself only when the work lasts, has no cancel button, and goes away
// when the work is done or its owner is.

#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace tns::ui {

class ProgressWindow {
public:
    // Shown over parent (may be null) after the work has lasted showAfterMs.
    ProgressWindow(QWidget* parent, QString label, int showAfterMs = 400);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // 0..100; 100 ends the work and closes the window.
    void set(int percent);

private:
    QPointer<QWidget> parent_;
    QString label_;
    int showAfterMs_;
    QPointer<QProgressDialog> dialog_;
};

} // namespace tns::ui
