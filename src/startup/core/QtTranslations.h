#pragma once

class QCoreApplication;

// Installs Qt's own Russian texts (buttons of message boxes and dialogs),
// once per process. A missing translation file leaves Qt's English texts
// and says so on the standard error stream.
void LoadQtTranslations(QCoreApplication& application);
