/*
 * Reads a norm file into Norms, checking every field and stopping at the first fault with a
 * sentence that says where it is, and chooses which file to use. loadNorms tries the user's file,
 * then the first shipped file that exists, then the built-in resource, and collects one warning
 * for each file that fails. The path helpers build the first two candidates.
 */
#include "core/norms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>

namespace tns {

const WorkCategory* Norms::find(const QString& code) const
{
    // The code is trimmed and matched exactly, and the Latin spelling is matched without regard to
    // case; the first category that matches wins.
    const QString wanted = code.trimmed();
    for (const WorkCategory& c : categories)
        if (c.code == wanted || (!c.latin.isEmpty() && c.latin.compare(wanted, Qt::CaseInsensitive) == 0))
            return &c;
    return nullptr;
}

namespace {

bool fail(QString* error, const QString& text)
{
    // Returns false so that a reader can end with return fail(...); error may be null when nobody
    // wants the text.
    if (error)
        *error = text;
    return false;
}

bool readText(const QJsonObject& o, const char* key, QString* out, QString* error, const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key, a value that is not a string, or an all-blank string fails; the text is
    // stored trimmed.
    if (!v.isString() || v.toString().trimmed().isEmpty())
        return fail(error, QStringLiteral("%1: нет текста «%2»").arg(where, QLatin1String(key)));
    *out = v.toString().trimmed();
    return true;
}

bool readNumber(const QJsonObject& o, const char* key, double* out, QString* error, const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Only a JSON number passes: "20.5" written as a string is rejected.
    if (!v.isDouble())
        return fail(error, QStringLiteral("%1: нет числа «%2»").arg(where, QLatin1String(key)));
    *out = v.toDouble();
    return true;
}

bool readCategory(const QJsonValue& value, int index, WorkCategory* c, QString* error)
{
    QString where = QStringLiteral("категория %1").arg(index + 1);
    if (!value.isObject())
        return fail(error, where + QStringLiteral(": не объект"));
    const QJsonObject o = value.toObject();
    // Messages before the code is read name the category by its 1-based position, and later ones
    // by its code.
    if (!readText(o, "code", &c->code, error, where))
        return false;
    where = QStringLiteral("категория %1").arg(c->code);
    // Latin is optional, but when the key is present it must hold non-blank text.
    if (o.contains(QLatin1String("latin")) && !readText(o, "latin", &c->latin, error, where))
        return false;
    if (!readText(o, "energy", &c->energy, error, where) || !readNumber(o, "lower", &c->lower, error, where)
        || !readNumber(o, "upper", &c->upper, error, where))
        return false;
    // Equal bounds fail too: lower 25.1 with upper 25.1 gives no range.
    if (!(c->lower < c->upper))
        return fail(error, where + QStringLiteral(": нижняя граница не меньше верхней"));
    const QJsonValue classes = o.value(QLatin1String("classes"));
    // A classes key that is absent or null leaves the category without bands, so no class is
    // given.
    if (classes.isUndefined() || classes.isNull())
        return true;
    if (!classes.isArray())
        return fail(error, where + QStringLiteral(": «classes» не список"));
    for (const QJsonValue& b : classes.toArray()) {
        if (!b.isObject())
            return fail(error, where + QStringLiteral(": класс не объект"));
        ClassBand band;
        const QJsonObject bo = b.toObject();
        if (!readText(bo, "class", &band.name, error, where) || !readNumber(bo, "from", &band.from, error, where)
            || !readNumber(bo, "to", &band.to, error, where))
            return false;
        // A band whose two ends are equal is accepted as a single point.
        if (band.from > band.to)
            return fail(error, where + QStringLiteral(": класс %1 с границами наоборот").arg(band.name));
        c->classes.push_back(band);
    }
    return true;
}

} // namespace

std::optional<Norms> parseNorms(const QByteArray& json, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        fail(error, QStringLiteral("не JSON (%1, позиция %2)").arg(pe.errorString()).arg(pe.offset));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        fail(error, QStringLiteral("не объект JSON"));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    // toInt(-1) turns a format that is missing, textual or fractional into -1, so only the whole
    // number 1 passes.
    if (o.value(QLatin1String("format")).toInt(-1) != 1) {
        fail(error, QStringLiteral("формат не 1"));
        return std::nullopt;
    }
    Norms n;
    const QString where = QStringLiteral("файл");
    if (!readText(o, "title", &n.title, error, where) || !readText(o, "quantity", &n.quantity, error, where)
        || !readText(o, "unit", &n.unit, error, where) || !readText(o, "source", &n.source, error, where))
        return std::nullopt;
    const QJsonValue plausible = o.value(QLatin1String("plausible"));
    // Without a plausible object, the PlausibleRange defaults of -40 to 100 stay.
    if (!plausible.isUndefined() && !plausible.isNull()) {
        const QString range = QStringLiteral("возможный диапазон");
        if (!plausible.isObject()) {
            fail(error, range + QStringLiteral(": не объект"));
            return std::nullopt;
        }
        if (!readNumber(plausible.toObject(), "lower", &n.plausible.lower, error, range)
            || !readNumber(plausible.toObject(), "upper", &n.plausible.upper, error, range))
            return std::nullopt;
        if (!(n.plausible.lower < n.plausible.upper)) {
            fail(error, range + QStringLiteral(": нижняя граница не меньше верхней"));
            return std::nullopt;
        }
    }
    const QJsonValue list = o.value(QLatin1String("categories"));
    // An empty list fails the same way as a missing one, so the norms always have at least one
    // category.
    if (!list.isArray() || list.toArray().isEmpty()) {
        fail(error, QStringLiteral("нет списка категорий работ"));
        return std::nullopt;
    }
    const QJsonArray array = list.toArray();
    for (int i = 0; i < array.size(); ++i) {
        WorkCategory c;
        if (!readCategory(array[i], i, &c, error))
            return std::nullopt;
        // Both the new code and the new Latin spelling are looked up among the categories already
        // taken, so a second "iia" clashes with an earlier Latin "IIa".
        if (n.find(c.code) || (!c.latin.isEmpty() && n.find(c.latin))) {
            fail(error, QStringLiteral("категория %1 повторяется").arg(c.code));
            return std::nullopt;
        }
        n.categories.push_back(c);
    }
    return n;
}

namespace {

std::optional<Norms> readFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(error, f.errorString());
        return std::nullopt;
    }
    // A norm file is a page of text; anything far larger is not one.
    constexpr qint64 kMaxBytes = 1 << 20;
    // 1 << 20 is 1048576 bytes, the 1 MB that the message names.
    if (f.size() > kMaxBytes) {
        fail(error, QStringLiteral("файл больше 1 МБ"));
        return std::nullopt;
    }
    return parseNorms(f.readAll(), error);
}

} // namespace

LoadedNorms loadNorms(const QString& userFile, const std::vector<QString>& shippedFiles)
{
    LoadedNorms out;
    std::vector<QString> candidates;
    // A user file that does not exist is skipped without a warning; only one that exists and fails
    // to read gives a warning.
    if (!userFile.isEmpty() && QFile::exists(userFile))
        candidates.push_back(userFile);
    for (const QString& p : shippedFiles)
        if (QFile::exists(p)) {
            candidates.push_back(p);
            // Only the first shipped file that exists is tried; if it fails, the built-in copy
            // comes next.
            break;
        }
    // The built-in candidate is a Qt resource path, always tried last.
    candidates.push_back(QString::fromLatin1(kBuiltInNorms));
    for (const QString& path : candidates) {
        QString why;
        // The first candidate that reads wins, and the warnings for the ones before it stay in the
        // result.
        if (auto n = readFile(path, &why)) {
            out.norms = std::move(*n);
            out.path = path;
            return out;
        }
        out.warnings.push_back(QStringLiteral("Файл норм %1 не прочитан: %2. Взяты нормы из поставки программы.")
                                   .arg(QDir::toNativeSeparators(path), why));
    }
    return out; // unreachable while the built-in copy is sound (a test keeps it so)
}

QString userNormsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tns-monitor/")
        + QLatin1String(kNormsFileName);
}

std::vector<QString> shippedNormsPaths()
{
    // applicationDirPath needs the application object, so without one only the data locations are
    // searched.
    std::vector<QString> paths;
    // Installed as <prefix>/share/tns-monitor/ beside <prefix>/bin.
    if (QCoreApplication::instance())
        paths.push_back(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tns-monitor/")
                        + QLatin1String(kNormsFileName));
    // locate returns the first existing file across the generic data folders, or an empty string
    // when none has it.
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                 QStringLiteral("tns-monitor/") + QLatin1String(kNormsFileName));
    if (!found.isEmpty())
        paths.push_back(found);
    return paths;
}

LoadedNorms loadInstalledNorms()
{
    return loadNorms(userNormsPath(), shippedNormsPaths());
}

} // namespace tns
