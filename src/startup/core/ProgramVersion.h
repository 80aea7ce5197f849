#pragma once

#include <QString>

// What --version prints for each Quarnel program: its name and the project's
// one version number, as the package carries it.
QString ProgramVersionLine(const QString& program);
