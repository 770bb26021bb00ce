#pragma once
// The built-in stand-in for the spreadsheet program, for desktops that have
// none to drive. It accepts the calls that the workbook export makes, builds
// the workbook they describe, and when it is made visible writes each new
// workbook as an .xlsx file into the user's documents folder, in the
// background, and opens it with the desktop's program for that kind of file.

#include "ui/export/automation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace tns::ui::standin {

// What the stand-in needs of the desktop it runs on. The workbook files are
// written on a thread of their own; open is called there too, the rest on
// the thread that drives the stand-in.
struct Desktop {
    std::function<QString()> folder;               // where workbooks go; made when missing
    std::function<QDateTime()> now;                // names the file
    std::function<bool(const QString& path)> open; // false: nothing could open it; may block
    std::function<void(const QString& text)> tell; // a note to the user
    std::function<void(const QString& text)> fail; // a workbook could not be written, and why
    std::function<void(int percent)> progress;     // 0..99 while files are written, 100 when done
};

// The user's documents folder, the clock, the desktop's default program for
// .xlsx files, an information box, an error box and a progress window.
Desktop systemDesktop();

// What the user is told when no program could open the written file.
QString notOpenedText(const QString& path);

// The name of the one worksheet of every new workbook.
QString sheetName();

class StandInServer : public automation::Server {
public:
    explicit StandInServer(Desktop desktop = systemDesktop());

    // The application that an earlier start() made, while anyone still holds it.
    std::shared_ptr<automation::Object> attach() override;
    // A new application; throws when no workbook file could be made at all.
    std::shared_ptr<automation::Object> start() override;

private:
    std::shared_ptr<const Desktop> desktop_;
    std::weak_ptr<automation::Object> running_;
};

} // namespace tns::ui::standin
