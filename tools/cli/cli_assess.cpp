/*
 * Reads the `archive assess` and `archive report` options into Options, then turns one archived
 * session into either a CSV assessment or a PDF protocol. readAssessmentOptions must run first:
 * runAssessment only reads what it filled in. runAssessment loads the norms and resolves the
 * category. It merges the details given on the command line over the session's stored notes and
 * has report::assessSession compute the assessment. For assess it prints csvOf's rows and stops.
 * For report it checks what the protocol requires, saves the merged notes, takes a protocol number
 * and writes the PDF, in that order.
 */
#include "cli_assess.h"

#include "archive/database.h"
#include "core/assessment.h"
#include "core/csv.h"
#include "core/norms.h"
#include "report/laboratory.h"
#include "report/report_texts.h"
#include "report/session_assessment.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace tns::cli {

namespace {

// Options that both assess and report accept; assessmentOptionGiven checks these and
// kReportOptionNames, and readAssessmentOptions rejects any of the second list under assess.
const char* const kOptionNames[] = {"category", "from", "to", "wet-bulb", "pressure"};
// Those of the protocol alone.
const char* const kReportOptionNames[] = {"output",
                                          "place",
                                          "workplace",
                                          "operator",
                                          "conditions-confirmed",
                                          "customer",
                                          "operator-position",
                                          "checked-by",
                                          "checked-position",
                                          "height",
                                          "season",
                                          "outside-air",
                                          "instrument",
                                          "new-edition",
                                          "hours"};

// "1,5" or "1.5" (a user's decimal comma taken as it is meant).
std::optional<double> parseNumber(const QString& text, double low, double high)
{
    // The copy is needed because replace works in place and text is a const reference; every comma
    // becomes a point, so " 1,5 " parses as 1.5.
    bool ok = false;
    const double v = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Written as a negated range test so that a NaN, which fails every comparison, is rejected
    // too; with low 0 and high 100, "150" gives nullopt.
    if (!ok || !(v >= low && v <= high))
        return std::nullopt;
    return v;
}

// "993.2", "993.2 hPa", "745 mmHg": hectopascals unless millimetres of mercury are said.
std::optional<std::pair<double, bool>> parsePressure(QString text)
{
    text = text.trimmed();
    // No suffix leaves this false, so a bare number is taken as hectopascals.
    bool mmHg = false;
    // mmHg is tried before hPa; the match ignores case, so "993.2 HPA" is recognised as
    // hectopascals.
    for (const auto& [suffix, inMm] : {std::pair{"mmHg", true}, std::pair{"hPa", false}})
        if (text.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            // The matched suffix has the same length whatever its case, so chopping strlen(suffix)
            // removes exactly it; "745 mmHg" leaves "745 ", trimmed before parsing.
            text.chop(int(std::strlen(suffix)));
            mmHg = inMm;
            break;
        }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    const double hPa = mmHg ? v * kHpaPerMmHg : v;
    // The 500..1100 range is checked after any conversion, so millimetres are held to the same
    // bounds in hectopascals.
    if (!ok || !(hPa >= 500 && hPa <= 1100))
        return std::nullopt;
    // The second member tells whether the user wrote millimetres, kept so the unit can be stored
    // with the session.
    return std::pair{hPa, mmHg};
}

// "2026-03-02 10:00", "2026-03-02T10:00:00": the local clock.
std::optional<qint64> parseLocal(const QString& text)
{
    // The forms are tried in turn and the first that gives a valid time wins; "2026-03-02
    // 10:00:30" fails the first and matches the second.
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
    // numberText may give a decimal comma and the Unicode minus sign; both are swapped for plain
    // ASCII, so "−1,5" comes out as "-1.5".
    return report::numberText(v, decimals)
        .replace(QLatin1Char(','), QLatin1Char('.'))
        .replace(QChar(0x2212), QLatin1Char('-'));
}

// The inverse of parseLocal: the milliseconds are read back as UTC, so a local reading of 10:00
// prints as 10:00, with no zone.
QString iso(qint64 localMs)
{
    return QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// Builds the CSV that `archive assess` prints. A header of 13 columns comes first. Then one row
// per hour, then one 'all' row for the whole period, then one row per gap. Every row carries the
// same 13 fields.
QString csvOf(const Assessment& a)
{
    QString text =
        csvRow({QStringLiteral("period"), QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("count"),
                QStringLiteral("tns_twa"), QStringLiteral("tns_min"), QStringLiteral("tns_max"),
                QStringLiteral("minutes_above"), QStringLiteral("verdict"), QStringLiteral("covered_minutes"),
                QStringLiteral("tns_meter_twa"), QStringLiteral("left_out"), QStringLiteral("wet_bulb")});
    // The wet-bulb method as printed in the 'all' row, for example "psychrometric 1013.25 hPa"
    // with the pressure to two decimals.
    const QString method = a.method.wetBulb == WetBulbMethod::Meter
        ? QStringLiteral("meter")
        : QStringLiteral("psychrometric %1 hPa").arg(fixed(a.method.pressureHpa, 2));
    // The last three fields are filled only when more is non-empty, which only the 'all' row does.
    // covered_minutes is weightMs in minutes: 5400000 ms gives 90.0.
    const auto row = [&](const QString& period, const AssessRow& r, const QString& verdict, const QString& more) {
        text += csvRow({period, iso(r.fromMs), iso(r.toMs), QString::number(r.count), fixed(r.thcMean, 1),
                        fixed(r.thcMin, 1), fixed(r.thcMax, 1), fixed(r.minutesAbove, 1), verdict,
                        fixed(double(r.weightMs) / 60000.0, 1), more,
                        more.isEmpty() ? QString() : QString::number(a.leftOut), more.isEmpty() ? QString() : method});
    };
    // Each hour is judged by its own mean against the category through verdictOf; a.verdict is
    // used only for the whole period.
    for (const AssessRow& h : a.hours)
        row(iso(h.hourMs), h, verdictText(verdictOf(h.thcMean, a.category)), QString());
    // Without measurements the output is the header, plus any hour rows, with no 'all' or gap
    // rows.
    if (a.empty())
        return text;
    QString verdict = verdictText(a.verdict);
    // An insufficient verdict carries its reason after a colon in the same field, for example
    // "verdict: reason".
    if (a.verdict == Verdict::Insufficient)
        verdict += QStringLiteral(": ") + insufficiencyText(a);
    row(QStringLiteral("all"), a.all, verdict, fixed(a.meterThcMean, 1));
    // Gap rows fill only period, start and end; the ten empty fields keep the column count at 13.
    for (const Gap& g : a.gaps)
        text += csvRow({QStringLiteral("gap"), iso(g.fromMs), iso(g.toMs), QString(), QString(), QString(), QString(),
                        QString(), QString(), QString(), QString(), QString(), QString()});
    return text;
}

} // namespace

// Options given three arguments take a value. conditions-confirmed, new-edition and hours are
// flags. Every name here also appears in kOptionNames or kReportOptionNames, which is what
// assessmentOptionGiven relies on.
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
        {QStringLiteral("customer"), QStringLiteral("report: заказчик (организация)."), QStringLiteral("ТЕКСТ")},
        {QStringLiteral("operator-position"), QStringLiteral("report: должность того, кто измерял."),
         QStringLiteral("ТЕКСТ")},
        {QStringLiteral("checked-by"), QStringLiteral("report: кто проверил протокол."), QStringLiteral("ТЕКСТ")},
        {QStringLiteral("checked-position"), QStringLiteral("report: его должность."), QStringLiteral("ТЕКСТ")},
        {QStringLiteral("height"), QStringLiteral("report: высота точки измерений над полом, м (0,1, 1,0, 1,5 ...)."),
         QStringLiteral("М")},
        {QStringLiteral("season"), QStringLiteral("report: период года: warm (тёплый) или cold (холодный)."),
         QStringLiteral("ПЕРИОД")},
        {QStringLiteral("outside-air"), QStringLiteral("report: температура наружного воздуха, °C."),
         QStringLiteral("T")},
        {QStringLiteral("instrument"), QStringLiteral("report: прибор из реестра (id в archive instruments)."),
         QStringLiteral("ID")},
        {QStringLiteral("new-edition"),
         QStringLiteral("report: новая редакция протокола (изм. N) с тем же номером; без него протокол "
                        "сеанса печатается снова со своим номером.")},
        {QStringLiteral("hours"),
         QStringLiteral("report: таблица по часам и для периода длиннее 48 часов (иначе он — по суткам).")},
    };
}

// The column list in this text follows csvOf's header order, so a change to either needs the
// other.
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
                          "[--operator T] [--conditions-confirmed] ... записывает протокол (PDF, A4);\n"
                          "заданные сведения сохраняются с сеансом, не заданные берутся из него.\n"
                          "Лаборатория (название, адрес, аттестат аккредитации, метод измерений,\n"
                          "кто утверждает) — из группы [laboratory] файла настроек, её пишет окно\n"
                          "«Лаборатория…». Обязательны название лаборатории, рабочее место, кто\n"
                          "измерял и категория: без них протокол не пишется, код 2. Первый протокол\n"
                          "сеанса получает следующий номер архива, повторный — тот же; --new-edition\n"
                          "— тот же номер, «изм. N». Таблица протокола — по часам, для периода\n"
                          "длиннее 48 часов — по суткам (по часам с --hours). Нормы — из\n"
                          "~/.config/tns-monitor/tns-norms.json, если лаборатория положила его туда,\n"
                          "иначе из файла норм, установленного с программой. Неизвестная категория —\n"
                          "код 2.\n");
}

// True as soon as any assess or report option appears on the command line, whatever its value.
bool assessmentOptionGiven(const QCommandLineParser& p)
{
    for (const char* name : kOptionNames)
        if (p.isSet(QString::fromLatin1(name)))
            return true;
    for (const char* name : kReportOptionNames)
        if (p.isSet(QString::fromLatin1(name)))
            return true;
    return false;
}

// Returns an empty string on success, otherwise the message for the first problem found. Fields
// set before that problem stay set in o. The category is required for both actions and is checked
// first.
QString readAssessmentOptions(const QCommandLineParser& p, Options& o)
{
    const bool report = o.archiveAction == Options::ArchiveAction::Report;
    o.category = p.value(QStringLiteral("category")).trimmed();
    if (o.category.isEmpty())
        return QStringLiteral("archive assess и report: нужна --category (Iа, Iб, IIа, IIб или III)");
    // Each bound is parsed only when given. A bad one stores nullopt and stops with a message
    // quoting the text as given.
    for (const auto& [name, target] : {std::pair{"from", &o.fromMs}, std::pair{"to", &o.toMs}}) {
        if (!p.isSet(QString::fromLatin1(name)))
            continue;
        *target = parseLocal(p.value(QString::fromLatin1(name)));
        if (!*target)
            return QStringLiteral("--%1: нужно \"ГГГГ-ММ-ДД ЧЧ:ММ[:СС]\", а не %2")
                .arg(QLatin1String(name), p.value(QString::fromLatin1(name)));
    }
    // Only when both bounds are given; equal times are rejected as well, and a single bound is
    // accepted.
    if (o.fromMs && o.toMs && *o.fromMs >= *o.toMs)
        return QStringLiteral("--from должно быть раньше --to");
    // Matched exactly after trimming, so "Meter" is rejected. Unset leaves o.wetBulb empty, and
    // runAssessment then uses the method stored with the session.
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
        // The pressure and the unit it was given in are stored together; runAssessment takes the
        // unit from here only when the pressure was given.
        o.pressureHpa = given->first;
        o.pressureInMmHg = given->second;
    }
    // Under assess a report-only option is an error; the first one set, in kReportOptionNames
    // order, is the one named.
    if (!report) {
        for (const char* name : kReportOptionNames)
            if (p.isSet(QString::fromLatin1(name)))
                return QStringLiteral("--%1 относится к archive report").arg(QLatin1String(name));
        return {};
    }
    o.output = p.value(QStringLiteral("output"));
    if (o.output.isEmpty())
        return QStringLiteral("archive report: нужен --output ФАЙЛ.pdf");
    // These three become empty strings when not given, and runAssessment keeps the session's value
    // for an empty one, so they cannot be cleared from here.
    o.place = p.value(QStringLiteral("place"));
    o.workplace = p.value(QStringLiteral("workplace"));
    o.operatorName = p.value(QStringLiteral("operator"));
    o.conditionsConfirmed = p.isSet(QStringLiteral("conditions-confirmed"));
    o.newEdition = p.isSet(QStringLiteral("new-edition"));
    o.everyHour = p.isSet(QStringLiteral("hours"));
    // Unlike place, these optionals are set whenever the option appears. `--customer ""` therefore
    // replaces the stored customer with an empty one through value_or.
    const auto text = [&](const char* name, std::optional<QString>& to) {
        if (p.isSet(QString::fromLatin1(name)))
            to = p.value(QString::fromLatin1(name)).trimmed();
    };
    text("customer", o.customer);
    text("operator-position", o.operatorPosition);
    text("checked-by", o.checkedBy);
    text("checked-position", o.checkedPosition);
    if (p.isSet(QStringLiteral("height"))) {
        // Decimal commas are accepted, so "1,5" gives 1.5 metres; the range is 0 to 100 inclusive.
        o.heightM = parseNumber(p.value(QStringLiteral("height")), 0, 100);
        if (!o.heightM)
            return QStringLiteral("--height: нужно число метров от 0 до 100, а не %1").arg(p.value("height"));
    }
    if (p.isSet(QStringLiteral("outside-air"))) {
        o.outsideAirC = parseNumber(p.value(QStringLiteral("outside-air")), -80, 70);
        if (!o.outsideAirC)
            return QStringLiteral("--outside-air: нужно число градусов от −80 до 70, а не %1")
                .arg(p.value("outside-air"));
    }
    if (p.isSet(QStringLiteral("season"))) {
        // Lowercased first; both Russian spellings of warm, with and without ё, are accepted.
        const QString v = p.value(QStringLiteral("season")).trimmed().toLower();
        if (v == QLatin1String("warm") || v == QStringLiteral("тёплый") || v == QStringLiteral("теплый"))
            o.season = int(archive::Season::Warm);
        else if (v == QLatin1String("cold") || v == QStringLiteral("холодный"))
            o.season = int(archive::Season::Cold);
        else
            return QStringLiteral("--season: нужно warm или cold, а не %1").arg(v);
    }
    if (p.isSet(QStringLiteral("instrument"))) {
        bool ok = false;
        o.instrumentId = p.value(QStringLiteral("instrument")).toLongLong(&ok);
        // Only a positive integer passes here; runAssessment later checks that an instrument with
        // this id exists.
        if (!ok || *o.instrumentId < 1)
            return QStringLiteral("--instrument: нужен id прибора (см. archive instruments), а не %1")
                .arg(p.value("instrument"));
    }
    return {};
}

int runAssessment(Context& c, archive::Database& db, const archive::SessionRow& row)
{
    // Problems met while loading the norms are only warned about; the assessment goes on with the
    // norms returned.
    const LoadedNorms norms = loadInstalledNorms();
    for (const QString& w : norms.warnings)
        c.err.write(message(QStringLiteral("предупреждение: ") + w));
    const WorkCategory* category = norms.norms.find(c.o.category);
    // An unknown category lists the codes the loaded norms do have and ends with ExitUsage.
    if (!category) {
        QStringList known;
        for (const WorkCategory& k : norms.norms.categories)
            known << k.code;
        c.err.write(
            message(QStringLiteral("неизвестная категория %1; в нормах есть %2").arg(c.o.category, known.join(", "))));
        return ExitUsage;
    }
    // The session's stored notes are the base. Place, workplace and operator given here override
    // them for both actions, but only the report path saves the merged notes.
    archive::SessionNotes notes = row.notes;
    if (!c.o.place.isEmpty())
        notes.place = c.o.place;
    if (!c.o.workplace.isEmpty())
        notes.workplace = c.o.workplace;
    if (!c.o.operatorName.isEmpty())
        notes.operator_ = c.o.operatorName;
    const bool reporting = c.o.archiveAction == Options::ArchiveAction::Report;
    // The remaining details are merged only for a report, and the resolved category code is stored
    // with the session.
    if (reporting) {
        notes.category = category->code;
        notes.customer = c.o.customer.value_or(notes.customer);
        notes.operatorPosition = c.o.operatorPosition.value_or(notes.operatorPosition);
        notes.checkedBy = c.o.checkedBy.value_or(notes.checkedBy);
        notes.checkedPosition = c.o.checkedPosition.value_or(notes.checkedPosition);
        if (c.o.heightM)
            notes.heightM = c.o.heightM;
        if (c.o.outsideAirC)
            notes.outsideAirC = c.o.outsideAirC;
        if (c.o.season)
            notes.season = archive::Season(*c.o.season);
        if (c.o.conditionsConfirmed)
            notes.conditionsConfirmed = true;
        if (c.o.instrumentId) {
            // The instrument as the registry holds it now becomes the session's.
            const auto all = db.instruments();
            if (!all) {
                c.err.write(message(db.errorText()));
                return ExitArchive;
            }
            // The instrument is looked up in the registry as read now; an unknown id ends with
            // ExitUsage, a failed read with ExitArchive.
            const auto found = std::find_if(all->begin(), all->end(),
                                            [&](const archive::Instrument& i) { return i.id == *c.o.instrumentId; });
            if (found == all->end()) {
                c.err.write(message(QStringLiteral("нет прибора %1 в реестре (см. tns-cli archive instruments)")
                                        .arg(*c.o.instrumentId)));
                return ExitUsage;
            }
            notes.instrument = *found;
        }
    }
    QString error;
    // Each setting falls back to what the session stores when not given here.
    report::AssessChoice choice{*category, c.o.fromMs, c.o.toMs};
    // What is kept with the session, unless given here.
    choice.wetBulb = c.o.wetBulb.value_or(
        row.notes.wetBulb == archive::WetBulbMethod::Meter ? WetBulbMethod::Meter : WetBulbMethod::Psychrometric);
    choice.pressureHpa = c.o.pressureHpa.value_or(row.notes.pressureHpa);
    // The unit follows the option only when a pressure was given; otherwise it is the stored unit,
    // paired with the stored pressure.
    choice.pressureInMmHg =
        c.o.pressureHpa ? c.o.pressureInMmHg : row.notes.pressureUnit == archive::PressureUnit::MmHg;
    // Confirmation is ORed with the stored one, so it cannot be withdrawn from the command line.
    choice.conditionsConfirmed = c.o.conditionsConfirmed || row.notes.conditionsConfirmed;
    // A failed assessment reports assessSession's own error text and ends with ExitArchive.
    const auto d = report::assessSession(db, row, notes, norms.norms, choice, &error);
    if (!d) {
        c.err.write(message(error));
        return ExitArchive;
    }
    // Logger records with an impossible date are skipped by the assessment and only counted in
    // this warning.
    if (d->undated > 0)
        c.err.write(message(QStringLiteral("предупреждение: пропущены записи регистратора с несуществующей датой: %1")
                                .arg(d->undated)));
    if (const QString cut = archive::cutShortText(row); !cut.isEmpty())
        c.err.write(message(QStringLiteral("предупреждение: ") + cut));
    const Assessment& a = d->assessment;

    if (a.leftOut > 0)
        c.err.write(message(QStringLiteral("предупреждение: не учтены невозможные показания: %1").arg(a.leftOut)));
    // Assess stops here, after the warnings; an empty assessment still prints the CSV header.
    if (c.o.archiveAction == Options::ArchiveAction::Assess)
        return c.out.write(csvOf(a)) ? ExitDone : ExitOutput;

    // A protocol needs at least one measurement, otherwise ExitUsage.
    if (a.empty()) {
        c.err.write(message(QStringLiteral("в сеансе %1 нет измерений для протокола").arg(row.id)));
        return ExitUsage;
    }
    report::ProtocolData protocol = *d;
    protocol.laboratory = report::loadLaboratory();
    // The missing items are listed together, so one run names them all.
    if (const QStringList missing = report::missingForProtocol(protocol); !missing.isEmpty()) {
        c.err.write(message(QStringLiteral("протокол не записан: не указано: %1 (лаборатория — в файле настроек, "
                                           "сведения сеанса — параметрами, см. tns-cli archive --help)")
                                .arg(missing.join(QStringLiteral(", ")))));
        return ExitUsage;
    }
    // An expired verification only warns. The date compared is that of the last reading, taken as
    // the UTC reading of the local clock, as parseLocal stores it.
    if (report::verificationExpiredFor(protocol))
        c.err.write(
            message(QStringLiteral("предупреждение: ")
                    + report::expiredText(
                        *notes.instrument,
                        QDateTime::fromMSecsSinceEpoch(report::readingSpan(protocol)->lastMs, Qt::UTC).date())));
    // The details given are kept with the session, and the protocol gets
    // its number (the one it has, unless a new edition is asked for).
    if (notes != row.notes && !db.updateNotes(row.id, notes)) {
        // The notes are compared first, so an unchanged session is not rewritten; a failed save
        // stops before any number is issued.
        c.err.write(message(QStringLiteral("протокол не записан: ") + db.errorText()));
        return ExitArchive;
    }
    // The number is issued after the notes are saved. With new-edition the same number gets a new
    // edition; without it the session's existing number is returned.
    protocol.number = db.protocolNumber(row.id, c.o.newEdition, archive::Moment::now());
    if (!protocol.number) {
        c.err.write(message(QStringLiteral("протокол не записан: номер не выдан: ") + db.errorText()));
        return ExitArchive;
    }
    protocol.everyHour = c.o.everyHour;
    QString why;
    // A failed PDF write ends with ExitOutput and names the file with the platform's separators.
    if (!report::writeProtocolPdf(c.o.output, protocol, &why)) {
        c.err.write(
            message(QStringLiteral("протокол %1 не записан: %2").arg(QDir::toNativeSeparators(c.o.output), why)));
        return ExitOutput;
    }
    return ExitDone;
}

// Scans the arguments after the program name. It is true when "report" appears anywhere after an
// "archive": "archive 5 report" counts, while "report archive" does not, since "archive" must come
// first.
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
