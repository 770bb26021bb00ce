#pragma once
// One pseudo-terminal as the meter's end of a serial cable.

#include <QString>

namespace tns::sim {

class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens the master (non-blocking) and one raw slave descriptor that stays
    // open for the pty's life: without it the master reads EIO whenever the
    // program closes its side between exchanges, and the line settings would
    // be lost with the last close.
    bool open(QString* error);
    void close();

    int master() const { return master_; }
    QString slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// Makes `link` a symbolic link to `target`. An existing symbolic link is
// replaced (a stale one from an earlier run); any other file is left alone.
bool publishLink(const QString& link, const QString& target, QString* error);
// Removes `link` only if it still points to `target`.
void unpublishLink(const QString& link, const QString& target);

} // namespace tns::sim
