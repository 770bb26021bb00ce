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
#include <vector>

class QPagedPaintDevice;

namespace tns::report {

struct ProtocolData {
    archive::SessionRow session;
    archive::SessionNotes notes; // as entered for this protocol
    Assessment assessment;
    std::shared_ptr<const std::vector<AssessSample>> samples; // for the chart; sorted by time
    qint64 undated = 0; // logger records left out
    QString normsTitle, normsSource, normsUnit;
    bool periodChosen = false; // a part of the session, not all of it
    bool pressureInMmHg = false; // the pressure as the user entered it
    bool conditionsConfirmed = false; // air velocity and irradiance within the index's conditions
    QDateTime made; // when the protocol was made
    QString program; // "tns-monitor 2.0.2"
};

// Draws every page; false (and *error) when the device cannot be painted on.
bool drawProtocol(QPagedPaintDevice& device, const ProtocolData& d, QString* error);

// A PDF file at path, written to a temporary file beside it and renamed into
// place, so that a failure never leaves half a protocol under that name.
bool writeProtocolPdf(const QString& path, const ProtocolData& d, QString* error);

} // namespace tns::report
