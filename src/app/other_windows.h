#pragma once
// The windows the main window opens besides itself: the statistics, options,
// about and help windows it toggles from the menu (made after it, any of
// them may stay null), the about panel's showing after the start on
// TimerLogo, and the "Архив" window, made on first use over the archive.

#include <QPointer>

#include <memory>

class QTimer;
class QWidget;
class TFStat;
class TFOptions;
class TFLogo;
class TFHelp;

namespace tns::archive {
class Reader;
class Writer;
} // namespace tns::archive

namespace tns::ui {
class FormArchive;
} // namespace tns::ui

namespace tns::app {

class OtherWindows {
public:
    // main: the main window; the logo timer and the archive window are its.
    explicit OtherWindows(QWidget* main);
    ~OtherWindows();
    OtherWindows(const OtherWindows&) = delete;
    OtherWindows& operator=(const OtherWindows&) = delete;

    // Each closes on Escape from here on.
    void set(TFStat* stat, TFOptions* options, TFLogo* logo, TFHelp* help);
    TFStat* stat() const { return FStat; }
    TFOptions* options() const { return FOptions; }
    TFLogo* logo() const { return FLogo; }
    TFHelp* help() const { return FHelp; }

    // Shows a window modeless and in front, or hides it when shown.
    static void toggle(QWidget* w);
    // F1: the help in front, from any of the program's windows.
    void showHelp();

    // The about panel at the start: shown on the first tick, closed ten
    // seconds later.
    QTimer* logoTimer() const { return TimerLogo; }
    void TimerLogoTimer();

    // The writer may be null (no archive: the "Архив" item does nothing).
    void setArchive(archive::Writer* writer) { archive_ = writer; }
    void showArchive();
    ui::FormArchive* archiveWindow() const { return FArchive; } // null until first asked for

private:
    QWidget* main_;
    TFStat* FStat = nullptr;
    TFOptions* FOptions = nullptr;
    TFLogo* FLogo = nullptr;
    TFHelp* FHelp = nullptr;
    QTimer* TimerLogo = nullptr;
    archive::Writer* archive_ = nullptr;
    std::unique_ptr<archive::Reader> archiveReader_;
    ui::FormArchive* FArchive = nullptr; // gone before the reader it reads with
};

} // namespace tns::app
