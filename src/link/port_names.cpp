#include "link/port_names.h"

#include "link/command_set.h"

#include <QDir>
#include <QFileInfo>

namespace tns::link {

QString portName(int portNumber)
{
    return QStringLiteral("COM") + QChar(u'0' + portNumber);
}

// Default mapping on Linux and macOS, used when TNS_COM_DIR is unset:
//   COM1..COM4  /dev/ttyUSB0..3   USB-serial adapters (FTDI, PL2303, CH340, CP210x)
//   COM5, COM6  /dev/ttyACM0..1   adapters of the USB communication class
//   COM7, COM8  /dev/ttyS0..1     serial ports on the main board
// Today a meter's cable almost always reaches the PC through a USB adapter,
// so those come first. Of the board's ports only the first two ever exist in
// practice; the kernel makes /dev/ttyS2 and ttyS3 even without a chip behind
// them, and opening such a node fails, so they would only cost a probe.
// Any other device is reached by pointing TNS_COM_DIR at a directory of
// COMn symbolic links.
QString defaultDevicePath(int portNumber)
{
#ifdef _WIN32
    return QStringLiteral("\\\\.\\") + portName(portNumber);
#else
    if (portNumber < 1 || portNumber > kPortCount)
        return {};
    if (portNumber <= 4)
        return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
    if (portNumber <= 6)
        return QStringLiteral("/dev/ttyACM%1").arg(portNumber - 5);
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 7);
#endif
}

QString resolvePort(int portNumber)
{
    if (portNumber < 1 || portNumber > kPortCount)
        return {};
#ifdef _WIN32
    return defaultDevicePath(portNumber);
#else
    const QString path = devicePath(portNumber);
    // exists() follows a symbolic link: a link whose pseudo-terminal has gone counts as nothing.
    return QFileInfo::exists(path) ? path : QString();
#endif
}

QString devicePath(int portNumber)
{
    if (portNumber < 1 || portNumber > kPortCount)
        return {};
#ifndef _WIN32
    const QByteArray dir = qgetenv("TNS_COM_DIR");
    if (!dir.isEmpty())
        return QDir(QString::fromLocal8Bit(dir)).filePath(portName(portNumber));
#endif
    return defaultDevicePath(portNumber);
}

} // namespace tns::link
