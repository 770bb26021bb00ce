#pragma once
// COM1..COM8 are the names the program shows and searches. On Linux a name
// resolves to a device path: the entry COMn of $TNS_COM_DIR when that is set
// (usually a symbolic link to a tty; the simulator publishes itself so), else
// a fixed default mapping. On Windows the name is the device.

#include <QString>

namespace tns::link {

QString portName(int portNumber); // "COM" + digit

// Device path for COMn, or an empty string when nothing exists there.
QString resolvePort(int portNumber);

// The path COMn maps to, whether or not anything exists there.
QString devicePath(int portNumber);

// The default mapping used when TNS_COM_DIR is unset (for the README and --help).
QString defaultDevicePath(int portNumber);

} // namespace tns::link
