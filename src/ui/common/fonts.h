#pragma once
// The two faces the program carries with it: registered for this process
// only, and only when the system has no face of that name. Nothing is
// written into system folders. And the face of the windows' own texts.

#include <QFont>
#include <QString>
#include <QStringList>

namespace tns::ui {

inline const QString kReadoutFace = QStringLiteral("Digital Readout Thick Upright");
inline const QString kGostFace = QStringLiteral("GOST type A");

// The embedded faces whose names occur nowhere in the installed family
// names (a plain substring test over all of them, so "GOST type A Bold"
// counts as having "GOST type A").
QStringList missingFaces(const QStringList& installedFamilies);

// Registers the missing ones from the program's resources; returns the
// faces registered.
QStringList registerMissingFaces();

// The windows are measured in an 8-point sans face; this is its closest
// relative on the system we run on, 11 pixels high.
QFont uiFont(bool bold = false);

} // namespace tns::ui
