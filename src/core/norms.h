#pragma once
// The admissible ranges of the ТНС index by category of work, read from a
// norm file (JSON) so that a lab can replace them without a new program.
// Every number comes with the document it is taken from.
//
// The file:
//   { "format": 1, "title": "...", "quantity": "...", "unit": "°C", "source": "...",
//     "categories": [ { "code": "IIа", "latin": "IIa", "energy": "175–232 Вт",
//                       "lower": 20.5, "upper": 25.1,
//                       "classes": [ { "class": "3.1", "from": 25.2, "to": 26.0 }, ... ] }, ... ] }
// "classes" is optional: bands of the working-condition class of a mean
// value. Without it no class is given. "plausible" is optional too:
//   "plausible": { "lower": -40, "upper": 100 }
// the air and globe temperatures (°C) a reading can have; a lab's file sets
// the range its meter measures. Readings outside it are left out.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tns {

struct ClassBand {
    QString name; // "3.1"
    double from = 0, to = 0; // °C, both ends belong to the band
};

struct WorkCategory {
    QString code; // "IIа", as the norms write it
    QString latin; // "IIa", for a keyboard without Cyrillic
    QString energy; // "175–232 Вт"
    double lower = 0, upper = 0; // the admissible range, both ends admissible
    std::vector<ClassBand> classes;
};

// Both ends belong to the range.
struct PlausibleRange {
    double lower = -40, upper = 100;
};

struct Norms {
    QString title;
    QString quantity;
    QString unit;
    QString source;
    std::vector<WorkCategory> categories;
    PlausibleRange plausible;

    // By its code or its Latin spelling; nullptr when there is none.
    const WorkCategory* find(const QString& code) const;
};

// Reads a norm file; on failure nothing, and *error says what is wrong and
// where, in a sentence for the user.
std::optional<Norms> parseNorms(const QByteArray& json, QString* error);

// The norms the program uses, and what went wrong on the way to them.
struct LoadedNorms {
    Norms norms;
    QString path; // where they came from
    std::vector<QString> warnings; // one per file that could not be used
};

// A lab's own file (userFile) replaces the shipped one (shippedFiles, the
// first that exists); a file that cannot be read is named in a warning and
// the next one is taken. The copy built into the program is the last resort,
// so there always are norms.
LoadedNorms loadNorms(const QString& userFile, const std::vector<QString>& shippedFiles);

// Where the program looks: the user's configuration folder, then the
// installed data folder beside the program.
QString userNormsPath();
std::vector<QString> shippedNormsPaths();
// loadNorms(userNormsPath(), shippedNormsPaths()).
LoadedNorms loadInstalledNorms();

inline constexpr char kNormsFileName[] = "tns-norms.json";
inline constexpr char kBuiltInNorms[] = ":/tns/tns-norms.json";

} // namespace tns
