/*
 * Handles the laboratory's instrument registry kept in the archive. readInstrumentOptions checks
 * the positional action and the five field options and stores them in Options. runInstruments then
 * opens the archive, reads the whole registry once, and either prints it as CSV, adds a record or
 * changes one. An edit lays the given fields over the stored record, so fields whose options are
 * not set keep their stored values. Both add and edit refuse a name and serial pair that another
 * record already has.
 */
#include "cli_instruments.h"

#include "archive/database.h"
#include "archive/location.h"
#include "core/csv.h"

#include <QDir>
#include <QFileInfo>

namespace tns::cli {

namespace {

// These are the five field options that instrumentOptionGiven checks. A new field option must be
// listed here as well as in instrumentOptions, or list would not reject it and edit would not
// count it as a change.
const char* const kOptionNames[] = {"name", "serial", "certificate", "valid-until", "error"};

// An unset validity date becomes an empty cell in the listing.
QString isoDate(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace

QList<QCommandLineOption> instrumentOptions()
{
    return {
        {QStringLiteral("name"), QStringLiteral("instruments add, edit: наименование прибора."),
         QStringLiteral("ТЕКСТ")},
        {QStringLiteral("serial"), QStringLiteral("instruments add, edit: заводской номер."), QStringLiteral("ТЕКСТ")},
        {QStringLiteral("certificate"), QStringLiteral("instruments add, edit: номер свидетельства о поверке."),
         QStringLiteral("ТЕКСТ")},
        {QStringLiteral("valid-until"),
         QStringLiteral("instruments add, edit: последний день действия поверки (пусто — не указано)."),
         QStringLiteral("ГГГГ-ММ-ДД")},
        {QStringLiteral("error"), QStringLiteral("instruments add, edit: заявленная погрешность, как «±0,5 °C»."),
         QStringLiteral("ТЕКСТ")},
    };
}

QString instrumentsHelp()
{
    return QStringLiteral("archive instruments [list] выводит реестр приборов лаборатории в CSV:\n"
                          "id,name,serial,certificate,valid_until,error,expired (expired — yes, если\n"
                          "поверка истекла на сегодня). archive instruments add --name T --serial T\n"
                          "[--certificate T] [--valid-until ГГГГ-ММ-ДД] [--error T] добавляет прибор и\n"
                          "выводит его id; archive instruments edit ID [...] меняет заданные поля.\n"
                          "Прибор сеанса выбирается в archive report --instrument ID; сеанс хранит его\n"
                          "сведения на момент выбора, так что новая поверка в реестре не меняет\n"
                          "прежних протоколов.\n");
}

// An option counts as given even when its value is blank, so --error "" alone is a valid change
// for edit.
bool instrumentOptionGiven(const QCommandLineParser& p)
{
    for (const char* name : kOptionNames)
        if (p.isSet(QString::fromLatin1(name)))
            return true;
    return false;
}

QString readInstrumentOptions(const QCommandLineParser& p, Options& o)
{
    // Index 1 holds the action, and a missing action means list. Index 2 holds edit's id, so list
    // and add reject anything from index 2 on.
    const QStringList args = p.positionalArguments();
    const QString action = args.value(1, QStringLiteral("list"));
    using A = Options::InstrumentAction;
    if (action == QLatin1String("list")) {
        o.instrumentAction = A::List;
        if (args.size() > 2)
            return QStringLiteral("archive instruments list не принимает других аргументов, а дано ") + args[2];
        if (instrumentOptionGiven(p))
            return QStringLiteral("--name, --serial, --certificate, --valid-until и --error относятся к "
                                  "archive instruments add и edit");
        return {};
    }
    if (action == QLatin1String("add")) {
        o.instrumentAction = A::Add;
        if (args.size() > 2)
            return QStringLiteral("archive instruments add не принимает других аргументов, а дано ") + args[2];
    } else if (action == QLatin1String("edit")) {
        o.instrumentAction = A::Edit;
        bool ok = false;
        // A non-number, zero or negative id fails here, and so does a missing id or an extra
        // argument.
        o.instrumentRow = args.value(2).toLongLong(&ok);
        if (args.size() != 3 || !ok || o.instrumentRow < 1)
            return QStringLiteral("archive instruments edit: нужен id прибора (см. archive instruments)");
    } else {
        return QStringLiteral("archive instruments: нужно list, add или edit, а не ") + action;
    }
    // Values are trimmed. A blank value stays set as an empty string, which clears certificate or
    // error but is refused below for name and serial.
    const auto text = [&](const char* name, std::optional<QString>& to) {
        if (p.isSet(QString::fromLatin1(name)))
            to = p.value(QString::fromLatin1(name)).trimmed();
    };
    text("name", o.instrumentName);
    text("serial", o.instrumentSerial);
    text("certificate", o.instrumentCertificate);
    text("error", o.instrumentError);
    if (p.isSet(QStringLiteral("valid-until"))) {
        const QString v = p.value(QStringLiteral("valid-until")).trimmed();
        // An empty value gives an invalid date that is still stored as set, and an edit then
        // clears the date. Non-empty text that is not a valid ISO date, such as a day past the
        // month's end, is refused.
        const QDate d = QDate::fromString(v, Qt::ISODate);
        if (!v.isEmpty() && !d.isValid())
            return QStringLiteral("--valid-until: нужно ГГГГ-ММ-ДД, а не %1").arg(v);
        o.instrumentValidUntil = d;
    }
    // value_or treats an option that was not given the same as one given blank, so add needs both
    // --name and --serial with text.
    if (o.instrumentAction == A::Add
        && (o.instrumentName.value_or(QString()).isEmpty() || o.instrumentSerial.value_or(QString()).isEmpty()))
        return QStringLiteral("archive instruments add: нужны --name и --serial");
    if (o.instrumentAction == A::Edit && !instrumentOptionGiven(p))
        return QStringLiteral("archive instruments edit: задайте поля, которые изменить");
    if ((o.instrumentName && o.instrumentName->isEmpty()) || (o.instrumentSerial && o.instrumentSerial->isEmpty()))
        return QStringLiteral("--name и --serial не могут быть пустыми");
    return {};
}

int runInstruments(Context& c)
{
    QString why;
    const auto location = archive::chooseLocation(c.o.archive, &why);
    if (!location) {
        c.err.write(message(why));
        return ExitUsage;
    }
    const bool listing = c.o.instrumentAction == Options::InstrumentAction::List;
    // Listing never creates an archive: a missing SQLite file is reported as an archive error
    // instead of being opened. Other kinds of location go straight to open.
    if (listing && location->kind == archive::Location::Kind::SQLite && !QFileInfo::exists(location->path)) {
        c.err.write(message(QStringLiteral("архива %1 нет").arg(location->displayName())));
        return ExitArchive;
    }
    archive::Database db(*location);
    // Only listing opens the archive read-only, because add and edit must write.
    db.setReadOnlyUse(listing);
    if (!db.open()) {
        c.err.write(message(db.errorText()));
        return ExitArchive;
    }
    // The whole registry is read once. It feeds the listing, the lookup of the row to edit and the
    // duplicate check.
    const auto all = db.instruments();
    if (!all) {
        c.err.write(message(db.errorText()));
        return ExitArchive;
    }
    const Options& o = c.o;
    if (listing) {
        QString text = QStringLiteral("id,name,serial,certificate,valid_until,error,expired\r\n");
        // Expiry is judged against today's local date, so a row listed with "no" can show "yes" on
        // a later day without any change to the archive.
        const QDate today = QDate::currentDate();
        for (const archive::Instrument& i : *all)
            text += csvRow({QString::number(i.id), i.name, i.serial, i.certificate, isoDate(i.validUntil), i.error,
                            archive::verificationExpired(i, today) ? QStringLiteral("yes") : QStringLiteral("no")});
        return c.out.write(text) ? ExitDone : ExitOutput;
    }
    archive::Instrument i;
    if (o.instrumentAction == Options::InstrumentAction::Edit) {
        const auto found = std::find_if(all->begin(), all->end(),
                                        [&](const archive::Instrument& k) { return k.id == o.instrumentRow; });
        if (found == all->end()) {
            c.err.write(message(QStringLiteral("нет прибора %1 в реестре архива %2")
                                    .arg(o.instrumentRow)
                                    .arg(location->displayName())));
            return ExitUsage;
        }
        i = *found;
    }
    // Each given option replaces its field. Unset options keep the stored value on edit, or the
    // value a new Instrument starts with on add.
    i.name = o.instrumentName.value_or(i.name);
    i.serial = o.instrumentSerial.value_or(i.serial);
    i.certificate = o.instrumentCertificate.value_or(i.certificate);
    i.error = o.instrumentError.value_or(i.error);
    i.validUntil = o.instrumentValidUntil.value_or(i.validUntil);
    // Any other record with the same name and serial is refused. Comparing ids keeps the edited
    // record from matching itself.
    for (const archive::Instrument& k : *all)
        if (k.id != i.id && k.name == i.name && k.serial == i.serial) {
            c.err.write(message(
                QStringLiteral("прибор %1 зав. № %2 уже есть в реестре (id %3)").arg(i.name, i.serial).arg(k.id)));
            return ExitUsage;
        }
    if (o.instrumentAction == Options::InstrumentAction::Add) {
        const auto id = db.addInstrument(i);
        if (!id) {
            c.err.write(message(db.errorText()));
            return ExitArchive;
        }
        // Add prints only the new id and a line end, so a script can capture it. On success, edit
        // prints nothing to standard output.
        return c.out.write(QString::number(*id) + QLatin1Char('\n')) ? ExitDone : ExitOutput;
    }
    if (!db.updateInstrument(i)) {
        c.err.write(message(db.errorText()));
        return ExitArchive;
    }
    return ExitDone;
}

} // namespace tns::cli
