#include "ProgramVersion.h"

QString ProgramVersionLine(const QString& program) { return program + ' ' + QStringLiteral(QUARNEL_VERSION); }
