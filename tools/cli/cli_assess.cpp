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
         QStringLiteral("assess, report: категория работ (Iа, Iб, IIа, IIб, III; также Ia..IIb латиницей)."),
         QStringLiteral("C")},
        {QStringLiteral("from"), QStringLiteral("assess, report: измерения начиная с этого местного времени."),
         QStringLiteral("\"ГГГГ-ММ-ДД ЧЧ:ММ[:СС]\"")},
        {QStringLiteral("to"), QStringLiteral("assess, report: ... и до этого."),
         QStringLiteral("\"ГГГГ-ММ-ДД ЧЧ:ММ[:СС]\"")},
        {QStringLiteral("output"), QStringLiteral("report: файл PDF, который записать."), QStringLiteral("ФАЙЛ.pdf")},
        {QStringLiteral("place"), QStringLiteral("report: место измерений."), QStringLiteral("ТЕКСТ")},
        {QStringLiteral("workplace"), QStringLiteral("report: рабочее место."), QStringLiteral("ТЕКСТ")},
        {QStringLiteral("operator"), QStringLiteral("report: кто измерял."), QStringLiteral("ТЕКСТ")},
    };
}

QString assessmentHelp()
{
    return QStringLiteral("archive assess ID|latest --category C [--from T --to T] выводит оценку\n"
                          "ТНС-индекса для категории работ C в CSV:\n"
                          "period,start,end,count,tns_twa,tns_min,tns_max,minutes_above,verdict; строка\n"
                          "на час местного времени (period — его начало), затем строка 'all'. Каждое\n"
                          "измерение весит время до следующего, не более двух медианных промежутков;\n"
                          "последнее — медианный промежуток. archive report ID|latest --category C\n"
                          "--output ФАЙЛ.pdf [--place T] [--workplace T] [--operator T] записывает\n"
                          "протокол (PDF, A4); не заданные тексты берутся из сведений сеанса. Нормы —\n"
                          "из ~/.config/tns-monitor/tns-norms.json, если лаборатория положила его туда,\n"
                          "иначе из файла норм, установленного с программой. Неизвестная категория —\n"
                          "код 2.\n");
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
        return QStringLiteral("archive assess и report: нужна --category (Iа, Iб, IIа, IIб или III)");
    for (const auto& [name, target] : {std::pair{"from", &o.fromMs}, std::pair{"to", &o.toMs}}) {
        if (!p.isSet(QString::fromLatin1(name)))
            continue;
        *target = parseLocal(p.value(QString::fromLatin1(name)));
        if (!*target)
            return QStringLiteral("--%1: нужно \"ГГГГ-ММ-ДД ЧЧ:ММ[:СС]\", а не %2")
                .arg(QLatin1String(name), p.value(QString::fromLatin1(name)));
    }
    if (o.fromMs && o.toMs && *o.fromMs >= *o.toMs)
        return QStringLiteral("--from должно быть раньше --to");
    if (report) {
        o.output = p.value(QStringLiteral("output"));
        if (o.output.isEmpty())
            return QStringLiteral("archive report: нужен --output ФАЙЛ.pdf");
        o.place = p.value(QStringLiteral("place"));
        o.workplace = p.value(QStringLiteral("workplace"));
        o.operatorName = p.value(QStringLiteral("operator"));
    } else {
        for (const char* name : {"output", "place", "workplace", "operator"})
            if (p.isSet(QString::fromLatin1(name)))
                return QStringLiteral("--%1 относится к archive report").arg(QLatin1String(name));
    }
    return {};
}

int runAssessment(Context& c, archive::Database& db, const archive::SessionRow& row)
{
    const LoadedNorms norms = loadInstalledNorms();
    for (const QString& w : norms.warnings)
        c.err.write(message(QStringLiteral("предупреждение: ") + w));
    const WorkCategory* category = norms.norms.find(c.o.category);
    if (!category) {
        QStringList known;
        for (const WorkCategory& k : norms.norms.categories)
            known << k.code;
        c.err.write(
            message(QStringLiteral("неизвестная категория %1; в нормах есть %2").arg(c.o.category, known.join(", "))));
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
        c.err.write(message(QStringLiteral("предупреждение: пропущены записи регистратора с несуществующей датой: %1")
                                .arg(d->undated)));
    const Assessment& a = d->assessment;

    if (c.o.archiveAction == Options::ArchiveAction::Assess)
        return c.out.write(csvOf(a)) ? ExitDone : ExitOutput;

    if (a.empty()) {
        c.err.write(message(QStringLiteral("в сеансе %1 нет измерений для протокола").arg(row.id)));
        return ExitUsage;
    }
    QString why;
    if (!report::writeProtocolPdf(c.o.output, *d, &why)) {
        c.err.write(
            message(QStringLiteral("протокол %1 не записан: %2").arg(QDir::toNativeSeparators(c.o.output), why)));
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
