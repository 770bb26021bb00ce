#pragma once
// The workbook export as the main window runs it: a piece at a time on this
// thread's event loop, so that measuring, drawing and the menu go on during
// a long export, with a progress window when it lasts. One export at a time.

#include "ui/export/uxls.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace tns::ui {

class ProgressWindow;

class ExportRunner : public QObject {
    Q_OBJECT
public:
    explicit ExportRunner(QObject* parent = nullptr);
    ~ExportRunner() override;

    // Starts an export; false, and nothing done, while one is running.
    bool start(const ExportContext& ctx);
    bool running() const { return run_ != nullptr; }

    // The longest piece of work done between two turns of the event loop.
    void setSliceMs(int ms) { sliceMs_ = ms; }

    // The spreadsheet program and the sheet of the last export, kept for
    // the runner's life; an export that asks for them goes through ctx.refs.
    ExcelRefs& refs() { return refs_; }

signals:
    void runningChanged(bool running);

private:
    void next();

    ExcelRefs refs_; // outlives the run that uses it
    std::unique_ptr<ExportRun> run_;
    std::unique_ptr<ProgressWindow> progress_;
    QTimer timer_;
    int sliceMs_ = 20;
};

} // namespace tns::ui
