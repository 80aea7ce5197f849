#pragma once

#include <QString>

// The text of quarnel --help, laid out as a manual page.
QString QuarnelHelpText();
