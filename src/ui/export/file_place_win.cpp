/*
 * Does the Windows file steps. Folders are made prefix by prefix with CreateDirectoryW, data is
 * flushed with FlushFileBuffers, and a move never replaces an existing file. Each reason is the
 * text of GetLastError.
 */
#include "ui/export/file_place.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace tns::ui::standin {

namespace {

QString systemText(DWORD error) { return qt_error_string(int(error)); }

std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

} // namespace

QString makeFolder(const QString& path, QString* failedAt)
{
    // The path is in native separators, so prefixes end at backslashes: "C:\a\b" gives "C:\a",
    // then "C:\a\b".
    const QString full = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    for (qsizetype i = 3; i <= full.size(); ++i) { // past "C:\"
        if (i < full.size() && full[i] != QLatin1Char('\\'))
            continue;
        const QString part = full.left(i);
        const DWORD attributes = GetFileAttributesW(native(part).c_str());
        // ERROR_DIRECTORY is the reason given when the name exists but is not a folder.
        DWORD error = ERROR_DIRECTORY;
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
        } else if (CreateDirectoryW(native(part).c_str(), nullptr)) {
            continue;
        } else {
            error = GetLastError();
            // ERROR_ALREADY_EXISTS counts as made: the folder may be created between the check and
            // the call.
            if (error == ERROR_ALREADY_EXISTS)
                continue;
        }
        if (failedAt)
            *failedAt = part;
        return systemText(error);
    }
    return {};
}

QString syncFile(const QString& path)
{
    // FlushFileBuffers needs a handle with write access; OPEN_EXISTING never creates the file.
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return systemText(GetLastError());
    const BOOL ok = FlushFileBuffers(h);
    // The error is read before CloseHandle, so it is the one FlushFileBuffers set.
    const DWORD error = GetLastError();
    CloseHandle(h);
    return ok ? QString() : systemText(error);
}

Placed placeAs(const QString& from, const QString& to, QString* reason)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return Placed::Done;
    const DWORD error = GetLastError();
    // Both codes mean the name is taken. Without MOVEFILE_COPY_ALLOWED, a move to another volume
    // fails instead of copying.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Placed::Taken;
    if (reason)
        *reason = systemText(error);
    return Placed::Failed;
}

} // namespace tns::ui::standin
