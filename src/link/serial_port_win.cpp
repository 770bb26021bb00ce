// Serial port on Windows: the COM device opened without sharing, 9600 8N1,
// one synchronous ReadFile or WriteFile per byte.

#include "link/serial_port.h"

#include "link/command_set.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tns::link {
namespace {

// A write that cannot get its byte out within this time has failed; without
// it a port left with hardware flow control by another program could hang
// the exchange on a missing CTS.
constexpr DWORD kWriteTimeoutMs = 1000;
// Waiting for the output queue to drain before a close: 20 x 5 ms at most.
constexpr int kDrainPolls = 20;
constexpr DWORD kDrainPollMs = 5;

class WinSerialPort final : public SerialPort {
public:
    ~WinSerialPort() override { close(); }

    OpenResult open(const QString& devicePath) override
    {
        close();
        const QByteArray path = devicePath.toLocal8Bit();
        if (path.isEmpty())
            return OpenResult::Absent;
        // Share mode 0: a port that another program holds refuses the open.
        HANDLE h = ::CreateFileA(path.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            switch (::GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return OpenResult::Absent;
            // A COM port that another program has open answers "access denied".
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                return OpenResult::Busy;
            default:
                return OpenResult::Failed;
            }
        }

        // Only the line format changes; flow control and the special
        // characters stay as the port had them.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(h, &dcb)) {
            ::CloseHandle(h);
            return OpenResult::NotTerminal;
        }
        COMMTIMEOUTS t{};
        if (!::GetCommTimeouts(h, &t)) {
            ::CloseHandle(h);
            return OpenResult::NotTerminal;
        }
        savedState_ = dcb;
        savedTimeouts_ = t;

        dcb.BaudRate = static_cast<DWORD>(kBaudRate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!::SetCommState(h, &dcb)) {
            ::CloseHandle(h);
            return OpenResult::Failed;
        }

        // A one-byte read then gives up after multiplier x 1 ms. The interval
        // and constant parts are cleared: left as another program set them
        // (MAXDWORD interval, say) a read would return at once and every
        // attempt would find nothing.
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutConstant = 0;
        t.ReadTotalTimeoutMultiplier = static_cast<DWORD>(kReadAttemptMs);
        if (t.WriteTotalTimeoutConstant == 0 && t.WriteTotalTimeoutMultiplier == 0)
            t.WriteTotalTimeoutConstant = kWriteTimeoutMs;
        if (!::SetCommTimeouts(h, &t)) {
            ::SetCommState(h, &savedState_);
            ::CloseHandle(h);
            return OpenResult::Failed;
        }
        // Start with an empty input queue, as the POSIX port does: a byte left
        // over from an earlier exchange must not pass for this one's answer.
        ::PurgeComm(h, PURGE_RXCLEAR);
        handle_ = h;
        timeouts_ = t;
        return OpenResult::Opened;
    }

    void close() override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        // The port goes back as it was found, once the last echo has left at
        // 9600 baud. The wait is bounded: a line stalled by flow control must
        // not hang the close.
        for (int i = 0; i < kDrainPolls; ++i) {
            COMSTAT st{};
            DWORD errors = 0;
            if (!::ClearCommError(handle_, &errors, &st) || st.cbOutQue == 0)
                break;
            ::Sleep(kDrainPollMs);
        }
        ::Sleep(kDrainPollMs); // the byte in the chip's own buffer
        ::SetCommTimeouts(handle_, &savedTimeouts_);
        ::SetCommState(handle_, &savedState_);
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

    bool writeByte(std::uint8_t b) override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        return ::WriteFile(handle_, &b, 1, &written, nullptr) && written == 1;
    }

    bool readByte(std::uint8_t& b, int timeoutMs) override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return false;
        const DWORD wanted = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 1;
        if (timeouts_.ReadTotalTimeoutMultiplier != wanted) {
            COMMTIMEOUTS t = timeouts_;
            t.ReadTotalTimeoutMultiplier = wanted;
            if (!::SetCommTimeouts(handle_, &t))
                return false;
            timeouts_ = t;
        }
        DWORD got = 0;
        return ::ReadFile(handle_, &b, 1, &got, nullptr) && got == 1;
    }

    bool inputWaiting() const override
    {
        DWORD errors = 0;
        COMSTAT status{};
        return handle_ != INVALID_HANDLE_VALUE && ::ClearCommError(handle_, &errors, &status) && status.cbInQue > 0;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    COMMTIMEOUTS timeouts_{};
    DCB savedState_{};             // as found at open, given back at close
    COMMTIMEOUTS savedTimeouts_{};
};

} // namespace

std::unique_ptr<SerialPort> makeSystemSerialPort()
{
    return std::make_unique<WinSerialPort>();
}

} // namespace tns::link
