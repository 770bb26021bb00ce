#include "cli_assess.h"

#include "archive/database.h"
#include "core/assessment.h"
#include "core/csv.h"
#include "core/norms.h"
#include "report/report_texts.h"
#include "report/session_assessment.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace tns::cli {

namespace {

const char* const kOptionNames[] = {"category", "from", "to", "output", "place", "workplace", "operator"};

// "2026-03-02 10:00", "2026-03-02T10:00:00": the local clock.
std::optional<qint64> parseLocal(const QString& text)
{
    for (const char* form : {"yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        QDateTime t = QDateTime::fromString(text.trimmed(), QString::fromLatin1(form));
        if (t.isValid()) {
            t.setTimeSpec(Qt::UTC); // the local clock's reading, counted as if UTC
            return t.toMSecsSinceEpoch();
        }
    }
    return std::nullopt;
}

// Numbers for machines: a point, whatever the locale.
QString fixed(double v, int decimals)
{
    return report::numberText(v, decimals)
        .replace(QLatin1Char(','), QLatin1Char('.'))
        .replace(QChar(0x2212), QLatin1Char('-'));
}

QString iso(qint64 localMs)
{
    return QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString csvOf(const Assessment& a)
{
    QString text = csvRow({QStringLiteral("period"), QStringLiteral("start"), QStringLiteral("end"),
                           QStringLiteral("count"), QStringLiteral("tns_twa"), QStringLiteral("tns_min"),
                           QStringLiteral("tns_max"), QStringLiteral("minutes_above"), QStringLiteral("verdict")});
    const auto row = [&](const QString& period, const AssessRow& r) {
        text += csvRow({period, iso(r.fromMs), iso(r.toMs), QString::number(r.count), fixed(r.thcMean, 2),
                        fixed(r.thcMin, 2), fixed(r.thcMax, 2), fixed(r.minutesAbove, 1),
                        verdictText(verdictOf(r.thcMean, a.category))});
    };
    for (const AssessRow& h : a.hours)
        row(iso(h.hourMs), h);
    if (!a.empty())
        row(QStringLiteral("all"), a.all);
    return text;
}

} // namespace

QList<QCommandLineOption> assessmentOptions()
{
    return {
        {QStringLiteral("category"),
         QStringLiteral("assess, report: the category of work (Iа, Iб, IIа, IIб, III; Ia..IIb too)."),
         QStringLiteral("C")},
        {QStringLiteral("from"), QStringLiteral("assess, report: measurements taken from this local time on."),
         QStringLiteral("\"YYYY-MM-DD HH:MM[:SS]\"")},
        {QStringLiteral("to"), QStringLiteral("assess, report: ... and before this one."),
         QStringLiteral("\"YYYY-MM-DD HH:MM[:SS]\"")},
        {QStringLiteral("output"), QStringLiteral("report: the PDF file to write."), QStringLiteral("FILE.pdf")},
        {QStringLiteral("place"), QStringLiteral("report: the place of the measurements."), QStringLiteral("TEXT")},
        {QStringLiteral("workplace"), QStringLiteral("report: the workplace."), QStringLiteral("TEXT")},
        {QStringLiteral("operator"), QStringLiteral("report: who measured."), QStringLiteral("TEXT")},
    };
}

QString assessmentHelp()
{
    return QStringLiteral("archive assess ID|latest --category C [--from T --to T] prints the assessment\n"
                          "of the ТНС index for the category of work C as CSV:\n"
                          "period,start,end,count,tns_twa,tns_min,tns_max,minutes_above,verdict; one row\n"
                          "per local clock hour (period its start), then the row 'all'. Each measurement\n"
                          "weighs the time to the next one, at most twice the median gap; the last one\n"
                          "the median gap. archive report ID|latest --category C --output FILE.pdf\n"
                          "[--place T] [--workplace T] [--operator T] writes the protocol (A4 PDF); the\n"
                          "texts not given are those kept with the session. The norms come from\n"
                          "~/.config/tns-monitor/tns-norms.json when a lab put one there, else from the\n"
                          "norm file installed with the program. An unknown category exits with 2.\n");
}

bool assessmentOptionGiven(const QCommandLineParser& p)
{
    for (const char* name : kOptionNames)
        if (p.isSet(QString::fromLatin1(name)))
            return true;
    return false;
}

QString readAssessmentOptions(const QCommandLineParser& p, Options& o)
{
    const bool report = o.archiveAction == Options::ArchiveAction::Report;
    o.category = p.value(QStringLiteral("category")).trimmed();
    if (o.category.isEmpty())
        return QStringLiteral("archive assess and report want --category (Iа, Iб, IIа, IIб or III)");
    for (const auto& [name, target] : {std::pair{"from", &o.fromMs}, std::pair{"to", &o.toMs}}) {
        if (!p.isSet(QString::fromLatin1(name)))
            continue;
        *target = parseLocal(p.value(QString::fromLatin1(name)));
        if (!*target)
            return QStringLiteral("--%1 wants \"YYYY-MM-DD HH:MM[:SS]\", not %2")
                .arg(QLatin1String(name), p.value(QString::fromLatin1(name)));
    }
    if (o.fromMs && o.toMs && *o.fromMs >= *o.toMs)
        return QStringLiteral("--from must come before --to");
    if (report) {
        o.output = p.value(QStringLiteral("output"));
        if (o.output.isEmpty())
            return QStringLiteral("archive report wants --output FILE.pdf");
        o.place = p.value(QStringLiteral("place"));
        o.workplace = p.value(QStringLiteral("workplace"));
        o.operatorName = p.value(QStringLiteral("operator"));
    } else {
        for (const char* name : {"output", "place", "workplace", "operator"})
            if (p.isSet(QString::fromLatin1(name)))
                return QStringLiteral("--%1 belongs to archive report").arg(QLatin1String(name));
    }
    return {};
}

int runAssessment(Context& c, archive::Database& db, const archive::SessionRow& row)
{
    const LoadedNorms norms = loadInstalledNorms();
    for (const QString& w : norms.warnings)
        c.err.write(message(QStringLiteral("warning: ") + w));
    const WorkCategory* category = norms.norms.find(c.o.category);
    if (!category) {
        QStringList known;
        for (const WorkCategory& k : norms.norms.categories)
            known << k.code;
        c.err.write(
            message(QStringLiteral("unknown category %1; the norms know %2").arg(c.o.category, known.join(", "))));
        return ExitUsage;
    }
    archive::SessionNotes notes = row.notes;
    if (!c.o.place.isEmpty())
        notes.place = c.o.place;
    if (!c.o.workplace.isEmpty())
        notes.workplace = c.o.workplace;
    if (!c.o.operatorName.isEmpty())
        notes.operator_ = c.o.operatorName;
    QString error;
    const auto d = report::assessSession(db, row, notes, norms.norms, {*category, c.o.fromMs, c.o.toMs}, &error);
    if (!d) {
        c.err.write(message(error));
        return ExitArchive;
    }
    if (d->undated > 0)
        c.err.write(message(
            QStringLiteral("warning: %1 logger records with a date that does not exist are left out").arg(d->undated)));
    const Assessment& a = d->assessment;

    if (c.o.archiveAction == Options::ArchiveAction::Assess)
        return c.out.write(csvOf(a)) ? ExitDone : ExitOutput;

    if (a.empty()) {
        c.err.write(message(QStringLiteral("no measurements to report in session %1").arg(row.id)));
        return ExitUsage;
    }
    QString why;
    if (!report::writeProtocolPdf(c.o.output, *d, &why)) {
        c.err.write(message(
            QStringLiteral("the protocol %1 could not be written: %2").arg(QDir::toNativeSeparators(c.o.output), why)));
        return ExitOutput;
    }
    return ExitDone;
}

bool drawsDocument(int argc, char** argv)
{
    bool archive = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "archive") == 0)
            archive = true;
        else if (archive && std::strcmp(argv[i], "report") == 0)
            return true;
    }
    return false;
}

} // namespace tns::cli
