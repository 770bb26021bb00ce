#include "ui/export/export_runner.h"

#include "ui/export/progress_window.h"

#include <QPointer>
#include <QWidget>

namespace tns::ui {

ExportRunner::ExportRunner(QObject* parent) : QObject(parent)
{
    // Zero: the next piece comes as soon as the events waiting meanwhile are done.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ExportRunner::next);
}

ExportRunner::~ExportRunner() = default;

bool ExportRunner::start(const ExportContext& ctx)
{
    if (run_)
        return false;
    ExportContext own = ctx;
    // An error box is the export's end: the progress goes first, not over it.
    own.showError = [this, shown = ctx.showError, parent = QPointer<QWidget>(ctx.parent)](
                        const QString& caption, const QString& text, const QString& reason) {
        progress_.reset();
        if (shown)
            shown(caption, text, reason);
        else
            showErrorBox(parent, caption, text, reason);
    };
    run_ = std::make_unique<ExportRun>(std::move(own));
    progress_ = std::make_unique<ProgressWindow>(ctx.parent, QStringLiteral("Передача данных в Excel..."));
    progress_->set(0);
    emit runningChanged(true);
    next();
    return true;
}

void ExportRunner::next()
{
    if (!run_)
        return;
    // An error box opened by this piece lets events run: no second piece meanwhile.
    timer_.stop();
    const bool done = run_->step(QDeadlineTimer(sliceMs_));
    if (!run_)
        return;
    if (!done) {
        if (progress_)
            progress_->set(run_->percent());
        timer_.start();
        return;
    }
    progress_.reset();
    run_.reset();
    emit runningChanged(false);
}

} // namespace tns::ui
