#pragma once
// The assessment worked out reading by reading, in time order, holding only
// the few readings ahead that the typical interval needs: a year of
// readings at 3 s is assessed as it streams from the archive, in the memory
// of a few hours' sums. assess() hands its vector over the same way.

#include "core/assessment.h"

#include <memory>

namespace tns {

class Assessor {
public:
    // The period [fromMs, toMs) keeps the measurements taken in it.
    Assessor(const WorkCategory& category, const AssessMethod& method = {}, std::optional<qint64> fromMs = std::nullopt,
             std::optional<qint64> toMs = std::nullopt);
    ~Assessor();
    Assessor(const Assessor&) = delete;
    Assessor& operator=(const Assessor&) = delete;

    // Readings come in time order, those of the same time in the order taken;
    // false (and the reading not taken) for one earlier than the last.
    bool add(const AssessSample& s);
    // The assessment of everything added; the assessor is spent.
    Assessment finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace tns
