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

const char* const kOptionNames[] = {"category",  "from",     "to",       "output",   "place",
                                    "workplace", "operator", "wet-bulb", "pressure", "conditions-confirmed"};

// "993.2", "993.2 hPa", "745 mmHg": hectopascals unless millimetres of mercury are said.
std::optional<std::pair<double, bool>> parsePressure(QString text)
{
    text = text.trimmed();
    bool mmHg = false;
    for (const auto& [suffix, inMm] : {std::pair{"mmHg", true}, std::pair{"hPa", false}})
        if (text.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            text.chop(int(std::strlen(suffix)));
            mmHg = inMm;
            break;
        }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    const double hPa = mmHg ? v * kHpaPerMmHg : v;
    if (!ok || !(hPa >= 500 && hPa <= 1100))
        return std::nullopt;
    return std::pair{hPa, mmHg};
}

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
    QString text =
        csvRow({QStringLiteral("period"), QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("count"),
                QStringLiteral("tns_twa"), QStringLiteral("tns_min"), QStringLiteral("tns_max"),
                QStringLiteral("minutes_above"), QStringLiteral("verdict"), QStringLiteral("covered_minutes"),
                QStringLiteral("tns_meter_twa"), QStringLiteral("left_out"), QStringLiteral("wet_bulb")});
    const QString method = a.method.wetBulb == WetBulbMethod::Meter
        ? QStringLiteral("meter")
        : QStringLiteral("psychrometric %1 hPa").arg(fixed(a.method.pressureHpa, 2));
    const auto row = [&](const QString& period, const AssessRow& r, const QString& verdict, const QString& more) {
        text += csvRow({period, iso(r.fromMs), iso(r.toMs), QString::number(r.count), fixed(r.thcMean, 1),
                        fixed(r.thcMin, 1), fixed(r.thcMax, 1), fixed(r.minutesAbove, 1), verdict,
                        fixed(double(r.weightMs) / 60000.0, 1), more,
                        more.isEmpty() ? QString() : QString::number(a.leftOut), more.isEmpty() ? QString() : method});
    };
    for (const AssessRow& h : a.hours)
        row(iso(h.hourMs), h, verdictText(verdictOf(h.thcMean, a.category)), QString());
    if (a.empty())
        return text;
    QString verdict = verdictText(a.verdict);
    if (a.verdict == Verdict::Insufficient)
        verdict += QStringLiteral(": ") + insufficiencyText(a);
    row(QStringLiteral("all"), a.all, verdict, fixed(a.meterThcMean, 1));
    for (const Gap& g : a.gaps)
        text += csvRow({QStringLiteral("gap"), iso(g.fromMs), iso(g.toMs), QString(), QString(), QString(), QString(),
                        QString(), QString(), QString(), QString(), QString(), QString()});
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
        {QStringLiteral("wet-bulb"),
         QStringLiteral("assess, report: psychrometric (по умолчанию) или meter — формула прибора."),
         QStringLiteral("СПОСОБ")},
        {QStringLiteral("pressure"),
         QStringLiteral("assess, report: атмосферное давление, гПа, или мм рт. ст. с mmHg после числа "
                        "(по умолчанию 1013.25 гПа)."),
         QStringLiteral("P")},
        {QStringLiteral("conditions-confirmed"),
         QStringLiteral("report: скорость воздуха не более 0,6 м/с и тепловое облучение не более 1200 Вт/м² "
                        "подтверждены.")},
    };
}

QString assessmentHelp()
{
    return QStringLiteral("archive assess ID|latest --category C [--from T --to T] выводит оценку\n"
                          "ТНС-индекса для категории работ C в CSV:\n"
                          "period,start,end,count,tns_twa,tns_min,tns_max,minutes_above,verdict,\n"
                          "covered_minutes,tns_meter_twa,left_out,wet_bulb; строка на час местного\n"
                          "времени (period — его начало), затем строка 'all', затем по строке 'gap' на\n"
                          "каждый пропуск. ТНС = 0,7·tвл + 0,3·tш, tвл — по психрометрической формуле\n"
                          "(ВМО № 8, прил. 4.B) при давлении --pressure или по формуле прибора\n"
                          "(--wet-bulb meter); средняя по формуле прибора — рядом. Каждое измерение\n"
                          "действует до следующего; промежуток больше трёх типичных вокруг него —\n"
                          "пропуск. Заключение — только при измерениях в каждой трети периода;\n"
                          "невозможные показания не учитываются и считаются. archive report\n"
                          "ID|latest --category C --output ФАЙЛ.pdf [--place T] [--workplace T]\n"
                          "[--operator T] [--conditions-confirmed] записывает протокол (PDF, A4); не\n"
                          "заданные тексты берутся из сведений сеанса. Нормы — из\n"
                          "~/.config/tns-monitor/tns-norms.json, если лаборатория положила его туда,\n"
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
    if (p.isSet(QStringLiteral("wet-bulb"))) {
        const QString m = p.value(QStringLiteral("wet-bulb")).trimmed();
        if (m == QLatin1String("psychrometric"))
            o.wetBulb = WetBulbMethod::Psychrometric;
        else if (m == QLatin1String("meter"))
            o.wetBulb = WetBulbMethod::Meter;
        else
            return QStringLiteral("--wet-bulb: нужно psychrometric или meter, а не %1").arg(m);
    }
    if (p.isSet(QStringLiteral("pressure"))) {
        const auto given = parsePressure(p.value(QStringLiteral("pressure")));
        if (!given)
            return QStringLiteral("--pressure: нужно гПа (500..1100) или \"N mmHg\", а не %1")
                .arg(p.value(QStringLiteral("pressure")));
        o.pressureHpa = given->first;
        o.pressureInMmHg = given->second;
    }
    if (report) {
        o.output = p.value(QStringLiteral("output"));
        if (o.output.isEmpty())
            return QStringLiteral("archive report: нужен --output ФАЙЛ.pdf");
        o.place = p.value(QStringLiteral("place"));
        o.workplace = p.value(QStringLiteral("workplace"));
        o.operatorName = p.value(QStringLiteral("operator"));
        o.conditionsConfirmed = p.isSet(QStringLiteral("conditions-confirmed"));
    } else {
        for (const char* name : {"output", "place", "workplace", "operator", "conditions-confirmed"})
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
    report::AssessChoice choice{*category, c.o.fromMs, c.o.toMs};
    // What is kept with the session, unless given here.
    choice.wetBulb = c.o.wetBulb.value_or(
        row.notes.wetBulb == archive::WetBulbMethod::Meter ? WetBulbMethod::Meter : WetBulbMethod::Psychrometric);
    choice.pressureHpa = c.o.pressureHpa.value_or(row.notes.pressureHpa);
    choice.pressureInMmHg =
        c.o.pressureHpa ? c.o.pressureInMmHg : row.notes.pressureUnit == archive::PressureUnit::MmHg;
    choice.conditionsConfirmed = c.o.conditionsConfirmed || row.notes.conditionsConfirmed;
    const auto d = report::assessSession(db, row, notes, norms.norms, choice, &error);
    if (!d) {
        c.err.write(message(error));
        return ExitArchive;
    }
    if (d->undated > 0)
        c.err.write(message(QStringLiteral("предупреждение: пропущены записи регистратора с несуществующей датой: %1")
                                .arg(d->undated)));
    const Assessment& a = d->assessment;

    if (a.leftOut > 0)
        c.err.write(message(QStringLiteral("предупреждение: не учтены невозможные показания: %1").arg(a.leftOut)));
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
