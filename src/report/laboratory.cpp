/*
 * Reads and writes the laboratory's details in the user-scope native settings of tns-monitor, all
 * under the laboratory group, and lists what a protocol still lacks before it can be written. Load
 * and save use the same keys and trim every text, so a saved laboratory reads back as it was
 * stored.
 */
#include "report/laboratory.h"

#include <QSettings>

namespace tns::report {

Laboratory loadLaboratory()
{
    const QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tns-monitor"),
                      QStringLiteral("tns-monitor"));
    // Each text key falls back to its given default, which is empty unless one is passed. A list
    // read from the file is joined with comma and space, so "a, b" comes back as one string.
    const auto text = [&](const char* key, const QString& fallback = QString()) {
        const QVariant v = s.value(QStringLiteral("laboratory/") + QLatin1String(key), fallback);
        // A value written by hand with commas and no quotes reads as a list.
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(QStringLiteral(", ")).trimmed();
        return v.toString().trimmed();
    };
    Laboratory lab;
    lab.name = text("name");
    lab.address = text("address");
    // Unlike the text keys, a missing flag reads as true.
    lab.accredited = s.value(QStringLiteral("laboratory/accredited"), true).toBool();
    lab.accreditation = text("accreditation");
    lab.method = text("method", QString::fromUtf8(kShippedMethod));
    lab.approver = text("approver");
    lab.approverPosition = text("approver_position");
    return lab;
}

bool saveLaboratory(const Laboratory& lab, QString* error)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tns-monitor"),
                QStringLiteral("tns-monitor"));
    s.beginGroup(QStringLiteral("laboratory"));
    s.setValue(QStringLiteral("name"), lab.name.trimmed());
    s.setValue(QStringLiteral("address"), lab.address.trimmed());
    s.setValue(QStringLiteral("accredited"), lab.accredited);
    s.setValue(QStringLiteral("accreditation"), lab.accreditation.trimmed());
    s.setValue(QStringLiteral("method"), lab.method.trimmed());
    s.setValue(QStringLiteral("approver"), lab.approver.trimmed());
    s.setValue(QStringLiteral("approver_position"), lab.approverPosition.trimmed());
    s.endGroup();
    // sync writes the file now, so that status() reports a failed write here rather than at some
    // later point.
    s.sync();
    if (s.status() != QSettings::NoError) {
        // error may be null; the failure is then told only by the false result.
        if (error)
            *error = QStringLiteral("файл настроек %1 не записан").arg(s.fileName());
        return false;
    }
    return true;
}

QStringList missingForProtocol(const ProtocolData& d)
{
    // The checks run in a fixed order, so the list always reads laboratory, workplace, operator,
    // category. The notes are trimmed first, so whitespace alone counts as missing.
    QStringList missing;
    if (d.laboratory.name.isEmpty())
        missing << QStringLiteral("название лаборатории");
    if (d.notes.workplace.trimmed().isEmpty())
        missing << QStringLiteral("рабочее место");
    if (d.notes.operator_.trimmed().isEmpty())
        missing << QStringLiteral("кто провёл измерения");
    if (d.assessment.category.code.isEmpty())
        missing << QStringLiteral("категория работ");
    return missing;
}

} // namespace tns::report
