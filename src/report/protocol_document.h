#pragma once
// The measurement protocol of a session: the document a hygienist signs.
// Drawn with QPainter on any paged device, so that the same pages go to a
// PDF file and to a printer; A4, Russian, numbers with a decimal comma.
// Needs a QGuiApplication (fonts).

#include "archive/archive_types.h"
#include "core/assessment.h"
#include "core/norms.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace tns::report {

// A period of more hours than this is tabled by days unless every hour is asked for.
inline constexpr std::size_t kHoursInTable = 48;

// The laboratory that issues the protocol (laboratory.h keeps it).
struct Laboratory {
    QString name, address;
    bool accredited = true;
    QString accreditation; // the accreditation certificate's number
    QString method; // the measurement method document
    QString approver, approverPosition; // who approves the protocol
};

struct ProtocolData {
    archive::SessionRow session;
    archive::SessionNotes notes; // as entered for this protocol
    Assessment assessment;
    qint64 undated = 0; // logger records left out
    QString normsTitle, normsSource, normsUnit;
    bool periodChosen = false; // a part of the session, not all of it
    bool pressureInMmHg = false; // the pressure as the user entered it
    bool conditionsConfirmed = false; // air velocity and irradiance within the index's conditions
    Laboratory laboratory;
    std::optional<archive::ProtocolNumber> number; // none: a draft without a number
    bool everyHour = false; // the table by hours however long the period (by days beyond kHoursInTable)
    QDateTime made; // when the protocol was made
    QString program; // "tns-monitor 2.0.2"
};

// The first and the last reading assessed in the period (local clock, as if UTC).
struct ReadingSpan {
    qint64 firstMs = 0, lastMs = 0;
};
std::optional<ReadingSpan> readingSpan(const ProtocolData& d);
// The instrument's verification had run out by the last reading's day.
bool verificationExpiredFor(const ProtocolData& d);

// Draws every page; false (and *error) when the device cannot be painted on.
bool drawProtocol(QPagedPaintDevice& device, const ProtocolData& d, QString* error);

// A PDF file at path, written to a temporary file beside it and renamed into
// place, so that a failure never leaves half a protocol under that name.
bool writeProtocolPdf(const QString& path, const ProtocolData& d, QString* error);

} // namespace tns::report
