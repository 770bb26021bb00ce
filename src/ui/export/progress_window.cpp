#include "ui/export/progress_window.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace tns::ui {

ProgressWindow::ProgressWindow(QWidget* parent, QString label, int showAfterMs)
    : parent_(parent), label_(std::move(label)), showAfterMs_(showAfterMs)
{
}

ProgressWindow::~ProgressWindow()
{
    // A window left over when the application has gone is gone with it.
    if (QCoreApplication::instance())
        delete dialog_.data();
}

void ProgressWindow::set(int percent)
{
    if (percent >= 100) {
        delete dialog_.data();
        return;
    }
    if (!dialog_) {
        dialog_ = new QProgressDialog(label_, QString(), 0, 100, parent_);
        dialog_->setWindowTitle(QCoreApplication::applicationName());
        dialog_->setCancelButton(nullptr);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // The window goes on working meanwhile; the progress only tells how far it is.
        dialog_->setWindowModality(Qt::NonModal);
        dialog_->setMinimumDuration(showAfterMs_);
    }
    dialog_->setValue(percent);
}

} // namespace tns::ui
