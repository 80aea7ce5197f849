#pragma once

#include <QString>

// The text of quarnel-transfer --help, laid out as a manual page.
QString TransferHelpText();
